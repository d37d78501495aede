// Our own description of the VST 2.4 binary interface, written from its published facts:
// the plug-in record a host receives, the calls between host and plug-in, their opcode
// numbers and the plug-in flags. This part holds the core; aeffectx.h adds events, timing,
// pins and speakers.
//
// JUCE's VST2 wrapper includes both files inside `namespace Vst2 { }`, so they include no
// headers and use only built-in types. The layouts are those of Linux x86-64 (LP64).
#pragma once

// The interface version a 2.4 plug-in reports (a macro: the wrapper names it unqualified).
#define kVstVersion 2400

using VstInt16 = short;
using VstInt32 = int;
using VstInt64 = long long;
using VstIntPtr = long long; // a pointer-sized integer: opcodes pass pointers through it

static_assert (sizeof (void*) == 8 && sizeof (VstIntPtr) == sizeof (void*),
               "this interface description covers the 64-bit layout only");

struct AEffect;

// The host's entry for calls from the plug-in; effect is null while the plug-in is being made.
using audioMasterCallback = VstIntPtr (*) (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt);
using AEffectDispatcherProc = VstIntPtr (*) (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt);
using AEffectProcessProc = void (*) (AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*) (AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*) (AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*) (AEffect* effect, VstInt32 index);

// 'VstP', the value of AEffect::magic.
constexpr VstInt32 kEffectMagic = 0x56737450;

// The record a plug-in's entry returns; the host calls the plug-in only through it.
struct AEffect
{
    VstInt32 magic;                   // kEffectMagic
    AEffectDispatcherProc dispatcher; // host -> plug-in opcodes (AEffectOpcodes, AEffectXOpcodes)
    AEffectProcessProc process;       // accumulating process, unused since 2.4
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;   // VstAEffectFlags
    VstIntPtr resvd1; // the host's to use, zero from the plug-in
    VstIntPtr resvd2;
    VstInt32 initialDelay;  // latency in samples
    VstInt32 realQualities; // unused since 2.4
    VstInt32 offQualities;  // unused since 2.4
    float ioRatio;          // unused since 2.4
    void* object;           // the plug-in's own object
    void* user;
    VstInt32 uniqueID; // four characters, most significant first
    VstInt32 version;  // the plug-in's version
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,       // unused since 2.4
    effFlagsHasVu = 1 << 2,         // unused since 2.4
    effFlagsCanMono = 1 << 3,       // unused since 2.4
    effFlagsCanReplacing = 1 << 4,  // required since 2.4
    effFlagsProgramChunks = 1 << 5, // state travels as an opaque chunk
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,   // unused since 2.4
    effFlagsExtHasBuffer = 1 << 11, // unused since 2.4
    effFlagsCanDoubleReplacing = 1 << 12
};

// Calls from the host to the plug-in, through AEffect::dispatcher.
enum AEffectOpcodes
{
    effOpen = 0,
    effClose,           // 1: the plug-in frees itself and its record
    effSetProgram,      // 2: value = program
    effGetProgram,      // 3
    effSetProgramName,  // 4: ptr = name (kVstMaxProgNameLen)
    effGetProgramName,  // 5: ptr = buffer
    effGetParamLabel,   // 6: ptr = buffer (kVstMaxParamStrLen)
    effGetParamDisplay, // 7: ptr = buffer
    effGetParamName,    // 8: ptr = buffer
    effGetVu,           // 9: unused since 2.4
    effSetSampleRate,   // 10: opt = rate
    effSetBlockSize,    // 11: value = largest block
    effMainsChanged,    // 12: value = 0 suspend, 1 resume
    effEditGetRect,     // 13: ptr = ERect**
    effEditOpen,        // 14: ptr = parent window
    effEditClose,       // 15
    effEditDraw,        // 16: unused since 2.4
    effEditMouse,       // 17: unused since 2.4
    effEditKey,         // 18: unused since 2.4
    effEditIdle,        // 19
    effEditTop,         // 20: unused since 2.4
    effEditSleep,       // 21: unused since 2.4
    effIdentify,        // 22: unused since 2.4
    effGetChunk,        // 23: ptr = void** for the data, returns its size; index 1 = program only
    effSetChunk,        // 24: ptr = data, value = size; index 1 = program only
    effNumOpcodes       // 25
};

// Calls from the plug-in to the host, through the audioMasterCallback.
enum AudioMasterOpcodes
{
    audioMasterAutomate = 0, // index = parameter, opt = value
    audioMasterVersion,      // 1: returns the host's interface version, 0 for none
    audioMasterCurrentId,    // 2
    audioMasterIdle,         // 3
    audioMasterPinConnected  // 4: unused since 2.4
};

enum Vst2StringConstants
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

// The rectangle of an editor window, in pixels.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

static_assert (sizeof (ERect) == 8);
static_assert (sizeof (AEffect) == 192);
static_assert (__builtin_offsetof(AEffect, dispatcher) == 8);
static_assert (__builtin_offsetof(AEffect, numPrograms) == 40);
static_assert (__builtin_offsetof(AEffect, flags) == 56);
static_assert (__builtin_offsetof(AEffect, resvd1) == 64);
static_assert (__builtin_offsetof(AEffect, initialDelay) == 80);
static_assert (__builtin_offsetof(AEffect, ioRatio) == 92);
static_assert (__builtin_offsetof(AEffect, object) == 96);
static_assert (__builtin_offsetof(AEffect, uniqueID) == 112);
static_assert (__builtin_offsetof(AEffect, processReplacing) == 120);
static_assert (__builtin_offsetof(AEffect, processDoubleReplacing) == 128);
static_assert (__builtin_offsetof(AEffect, future) == 136);
