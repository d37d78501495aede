// Our own description of the VST 2.4 binary interface, continued: the opcodes added after
// the core, events (MIDI and system exclusive), the host's time information, pin and
// speaker descriptions and plug-in categories. Layouts are those of Linux x86-64 (LP64).
//
// Like aeffect.h this file includes no system headers (JUCE includes it inside a namespace).
#pragma once

#include "aeffect.h"

// Calls from the host to the plug-in added in 2.x, continuing AEffectOpcodes.
enum AEffectXOpcodes
{
    effProcessEvents = effSetChunk + 1, // 25: ptr = VstEvents*
    effCanBeAutomated,                  // 26: index = parameter
    effString2Parameter,                // 27: index = parameter, ptr = text
    effGetNumProgramCategories,         // 28: unused since 2.4
    effGetProgramNameIndexed,           // 29: index = program, ptr = buffer
    effCopyProgram,                     // 30: unused since 2.4
    effConnectInput,                    // 31: unused since 2.4
    effConnectOutput,                   // 32: unused since 2.4
    effGetInputProperties,              // 33: index = pin, ptr = VstPinProperties*
    effGetOutputProperties,             // 34: index = pin, ptr = VstPinProperties*
    effGetPlugCategory,                 // 35: returns a VstPlugCategory
    effGetCurrentPosition,              // 36: unused since 2.4
    effGetDestinationBuffer,            // 37: unused since 2.4
    effOfflineNotify,                   // 38
    effOfflinePrepare,                  // 39
    effOfflineRun,                      // 40
    effProcessVarIo,                    // 41
    effSetSpeakerArrangement,           // 42: value = input VstSpeakerArrangement*, ptr = output
    effSetBlockSizeAndSampleRate,       // 43: unused since 2.4
    effSetBypass,                       // 44: value = 1 bypass
    effGetEffectName,                   // 45: ptr = buffer (kVstMaxEffectNameLen)
    effGetErrorText,                    // 46: unused since 2.4
    effGetVendorString,                 // 47: ptr = buffer (kVstMaxVendorStrLen)
    effGetProductString,                // 48: ptr = buffer (kVstMaxProductStrLen)
    effGetVendorVersion,                // 49
    effVendorSpecific,                  // 50
    effCanDo,                           // 51: ptr = text; returns 1 yes, -1 no, 0 unknown
    effGetTailSize,                     // 52
    effIdle,                            // 53: unused since 2.4
    effGetIcon,                         // 54: unused since 2.4
    effSetViewPosition,                 // 55: unused since 2.4
    effGetParameterProperties,          // 56
    effKeysRequired,                    // 57: unused since 2.4
    effGetVstVersion,                   // 58
    effEditKeyDown,                     // 59
    effEditKeyUp,                       // 60
    effSetEditKnobMode,                 // 61
    effGetMidiProgramName,              // 62
    effGetCurrentMidiProgram,           // 63
    effGetMidiProgramCategory,          // 64
    effHasMidiProgramsChanged,          // 65
    effGetMidiKeyName,                  // 66
    effBeginSetProgram,                 // 67
    effEndSetProgram,                   // 68
    effGetSpeakerArrangement,           // 69: value = VstSpeakerArrangement** input, ptr = output
    effShellGetNextPlugin,              // 70
    effStartProcess,                    // 71
    effStopProcess,                     // 72
    effSetTotalSampleToProcess,         // 73
    effSetPanLaw,                       // 74
    effBeginLoadBank,                   // 75
    effBeginLoadProgram,                // 76
    effSetProcessPrecision,             // 77: value = VstProcessPrecision
    effGetNumMidiInputChannels,         // 78
    effGetNumMidiOutputChannels         // 79
};

// Calls from the plug-in to the host added in 2.x, continuing AudioMasterOpcodes (5 is unused).
enum AudioMasterOpcodesX
{
    audioMasterWantMidi = audioMasterPinConnected + 2, // 6: unused since 2.4
    audioMasterGetTime,                                // 7: value = VstTimeInfoFlags wanted; returns VstTimeInfo* or 0
    audioMasterProcessEvents,                          // 8: ptr = VstEvents*
    audioMasterSetTime,                                // 9: unused since 2.4
    audioMasterTempoAt,                                // 10: unused since 2.4
    audioMasterGetNumAutomatableParameters,            // 11: unused since 2.4
    audioMasterGetParameterQuantization,               // 12: unused since 2.4
    audioMasterIOChanged,                              // 13
    audioMasterNeedIdle,                               // 14: unused since 2.4
    audioMasterSizeWindow,                             // 15: index = width, value = height
    audioMasterGetSampleRate,                          // 16
    audioMasterGetBlockSize,                           // 17
    audioMasterGetInputLatency,                        // 18
    audioMasterGetOutputLatency,                       // 19
    audioMasterGetPreviousPlug,                        // 20: unused since 2.4
    audioMasterGetNextPlug,                            // 21: unused since 2.4
    audioMasterWillReplaceOrAccumulate,                // 22: unused since 2.4
    audioMasterGetCurrentProcessLevel,                 // 23: returns a VstProcessLevels
    audioMasterGetAutomationState,                     // 24: returns a VstAutomationStates
    audioMasterOfflineStart,                           // 25
    audioMasterOfflineRead,                            // 26
    audioMasterOfflineWrite,                           // 27
    audioMasterOfflineGetCurrentPass,                  // 28
    audioMasterOfflineGetCurrentMetaPass,              // 29
    audioMasterSetOutputSampleRate,                    // 30: unused since 2.4
    audioMasterGetOutputSpeakerArrangement,            // 31: unused since 2.4
    audioMasterGetVendorString,                        // 32: ptr = buffer (kVstMaxVendorStrLen)
    audioMasterGetProductString,                       // 33: ptr = buffer (kVstMaxProductStrLen)
    audioMasterGetVendorVersion,                       // 34
    audioMasterVendorSpecific,                         // 35
    audioMasterSetIcon,                                // 36: unused since 2.4
    audioMasterCanDo,                                  // 37: ptr = text; returns 1 yes, -1 no, 0 unknown
    audioMasterGetLanguage,                            // 38
    audioMasterOpenWindow,                             // 39: unused since 2.4
    audioMasterCloseWindow,                            // 40: unused since 2.4
    audioMasterGetDirectory,                           // 41
    audioMasterUpdateDisplay,                          // 42
    audioMasterBeginEdit,                              // 43: index = parameter
    audioMasterEndEdit,                                // 44: index = parameter
    audioMasterOpenFileSelector,                       // 45
    audioMasterCloseFileSelector,                      // 46
    audioMasterEditFile,                               // 47: unused since 2.4
    audioMasterGetChunkFile,                           // 48: unused since 2.4
    audioMasterGetInputSpeakerArrangement              // 49: unused since 2.4
};

enum VstStringConstants
{
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100
};

//==============================================================================
// Events

enum VstEventTypes
{
    kVstMidiType = 1,
    kVstAudioType = 2,     // unused since 2.4
    kVstVideoType = 3,     // unused since 2.4
    kVstParameterType = 4, // unused since 2.4
    kVstTriggerType = 5,   // unused since 2.4
    kVstSysExType = 6
};

// The common head of every event; byteSize counts the bytes after this head's first 8.
struct VstEvent
{
    VstInt32 type; // VstEventTypes
    VstInt32 byteSize;
    VstInt32 deltaFrames; // offset into the current block
    VstInt32 flags;
    char data[16];
};

// A block's events; events is really numEvents long.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved; // zero
    VstEvent* events[2];
};

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0
};

struct VstMidiEvent
{
    VstInt32 type;     // kVstMidiType
    VstInt32 byteSize; // sizeof (VstMidiEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;      // VstMidiEventFlags
    VstInt32 noteLength; // in samples, 0 when unknown
    VstInt32 noteOffset;
    char midiData[4]; // 1 to 3 bytes of a MIDI message, zero padded
    char detune;      // -64 to +63 cents
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent
{
    VstInt32 type;     // kVstSysExType
    VstInt32 byteSize; // sizeof (VstMidiSysexEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes; // bytes at sysexDump
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

//==============================================================================
// Time information, as answered to audioMasterGetTime

struct VstTimeInfo
{
    double samplePos; // the block's first sample on the timeline
    double sampleRate;
    double nanoSeconds; // system time
    double ppqPos;      // in quarter notes
    double tempo;       // in beats per minute
    double barStartPos; // the last bar's start, in quarter notes
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;        // in 80ths of a frame
    VstInt32 smpteFrameRate;     // VstSmpteFrameRate
    VstInt32 samplesToNextClock; // to the next MIDI clock (24 per quarter note)
    VstInt32 flags;              // VstTimeInfoFlags
};

enum VstTimeInfoFlags
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15
};

enum VstSmpteFrameRate
{
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13
};

enum VstProcessLevels
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4
};

enum VstAutomationStates
{
    kVstAutomationUnsupported = 0,
    kVstAutomationOff = 1,
    kVstAutomationRead = 2,
    kVstAutomationWrite = 3,
    kVstAutomationReadWrite = 4
};

enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1
};

//==============================================================================
// Plug-in categories, as answered to effGetPlugCategory

enum VstPlugCategory
{
    kPlugCategUnknown = 0,
    kPlugCategEffect,         // 1
    kPlugCategSynth,          // 2
    kPlugCategAnalysis,       // 3
    kPlugCategMastering,      // 4
    kPlugCategSpacializer,    // 5
    kPlugCategRoomFx,         // 6
    kPlugSurroundFx,          // 7
    kPlugCategRestoration,    // 8
    kPlugCategOfflineProcess, // 9
    kPlugCategShell,          // 10
    kPlugCategGenerator,      // 11
    kPlugCategMaxCount        // 12
};

//==============================================================================
// Pins and speakers

enum VstPinPropertiesFlags
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,  // the first of a stereo pair
    kVstPinUseSpeaker = 1 << 2 // arrangementType is valid
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;           // VstPinPropertiesFlags
    VstInt32 arrangementType; // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstSpeakerType
{
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM = 0, // mono
    kSpeakerL,     // 1
    kSpeakerR,     // 2
    kSpeakerC,     // 3
    kSpeakerLfe,   // 4
    kSpeakerLs,    // 5
    kSpeakerRs,    // 6
    kSpeakerLc,    // 7
    kSpeakerRc,    // 8
    kSpeakerS,     // 9: surround
    kSpeakerCs = kSpeakerS,
    kSpeakerSl,  // 10
    kSpeakerSr,  // 11
    kSpeakerTm,  // 12: top middle
    kSpeakerTfl, // 13: top front
    kSpeakerTfc, // 14
    kSpeakerTfr, // 15
    kSpeakerTrl, // 16: top rear
    kSpeakerTrc, // 17
    kSpeakerTrr, // 18
    kSpeakerLfe2 // 19
};

// Free for user-defined speakers: kSpeakerU32 (-32) up to kSpeakerU1 (-1).
enum VstUserSpeakerType
{
    kSpeakerU32 = -32,
    kSpeakerU31,
    kSpeakerU30,
    kSpeakerU29,
    kSpeakerU28,
    kSpeakerU27,
    kSpeakerU26,
    kSpeakerU25,
    kSpeakerU24,
    kSpeakerU23,
    kSpeakerU22,
    kSpeakerU21,
    kSpeakerU20,
    kSpeakerU19,
    kSpeakerU18,
    kSpeakerU17,
    kSpeakerU16,
    kSpeakerU15,
    kSpeakerU14,
    kSpeakerU13,
    kSpeakerU12,
    kSpeakerU11,
    kSpeakerU10,
    kSpeakerU9,
    kSpeakerU8,
    kSpeakerU7,
    kSpeakerU6,
    kSpeakerU5,
    kSpeakerU4,
    kSpeakerU3,
    kSpeakerU2,
    kSpeakerU1
};

enum VstSpeakerArrangementType
{
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo,         // 1: L R
    kSpeakerArrStereoSurround, // 2: Ls Rs
    kSpeakerArrStereoCenter,   // 3: Lc Rc
    kSpeakerArrStereoSide,     // 4: Sl Sr
    kSpeakerArrStereoCLfe,     // 5: C Lfe
    kSpeakerArr30Cine,         // 6: L R C
    kSpeakerArr30Music,        // 7: L R S
    kSpeakerArr31Cine,         // 8: L R C Lfe
    kSpeakerArr31Music,        // 9: L R Lfe S
    kSpeakerArr40Cine,         // 10: L R C S
    kSpeakerArr40Music,        // 11: L R Ls Rs
    kSpeakerArr41Cine,         // 12: L R C Lfe S
    kSpeakerArr41Music,        // 13: L R Lfe Ls Rs
    kSpeakerArr50,             // 14: L R C Ls Rs
    kSpeakerArr51,             // 15: L R C Lfe Ls Rs
    kSpeakerArr60Cine,         // 16: L R C Ls Rs Cs
    kSpeakerArr60Music,        // 17: L R Ls Rs Sl Sr
    kSpeakerArr61Cine,         // 18: L R C Lfe Ls Rs Cs
    kSpeakerArr61Music,        // 19: L R Lfe Ls Rs Sl Sr
    kSpeakerArr70Cine,         // 20: L R C Ls Rs Lc Rc
    kSpeakerArr70Music,        // 21: L R C Ls Rs Sl Sr
    kSpeakerArr71Cine,         // 22: L R C Lfe Ls Rs Lc Rc
    kSpeakerArr71Music,        // 23: L R C Lfe Ls Rs Sl Sr
    kSpeakerArr80Cine,         // 24: L R C Ls Rs Lc Rc Cs
    kSpeakerArr80Music,        // 25: L R C Ls Rs Cs Sl Sr
    kSpeakerArr81Cine,         // 26: L R C Lfe Ls Rs Lc Rc Cs
    kSpeakerArr81Music,        // 27: L R C Lfe Ls Rs Cs Sl Sr
    kSpeakerArr102,            // 28: 10.2
    kNumSpeakerArr             // 29
};

struct VstSpeakerProperties
{
    float azimuth;   // radians, -pi to pi
    float elevation; // radians, -pi/2 to pi/2
    float radius;    // metres
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type; // VstSpeakerType
    char future[28];
};

// A bus's speakers; speakers is really numChannels long (hosts may allocate more than 8).
struct VstSpeakerArrangement
{
    VstInt32 type; // VstSpeakerArrangementType
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

//==============================================================================
// The x86-64 layouts, checked where every user of this description compiles it.

static_assert (sizeof (VstEvent) == 32);
static_assert (sizeof (VstEvents) == 32 && __builtin_offsetof(VstEvents, events) == 16);
static_assert (sizeof (VstMidiEvent) == 32);
static_assert (__builtin_offsetof(VstMidiEvent, noteLength) == 16);
static_assert (__builtin_offsetof(VstMidiEvent, midiData) == 24);
static_assert (__builtin_offsetof(VstMidiEvent, detune) == 28);
static_assert (sizeof (VstMidiSysexEvent) == 48);
static_assert (__builtin_offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert (__builtin_offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert (__builtin_offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert (sizeof (VstTimeInfo) == 88);
static_assert (__builtin_offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert (__builtin_offsetof(VstTimeInfo, flags) == 84);
static_assert (sizeof (VstPinProperties) == 128);
static_assert (__builtin_offsetof(VstPinProperties, flags) == 64);
static_assert (__builtin_offsetof(VstPinProperties, shortLabel) == 72);
static_assert (sizeof (VstSpeakerProperties) == 112);
static_assert (__builtin_offsetof(VstSpeakerProperties, name) == 16);
static_assert (__builtin_offsetof(VstSpeakerProperties, type) == 80);
static_assert (sizeof (VstSpeakerArrangement) == 904);
static_assert (__builtin_offsetof(VstSpeakerArrangement, speakers) == 8);
