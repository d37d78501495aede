// JUCE's VST2 wrapper, unchanged, with both its exported entries giving way to the
// plug-in's own (PluginEntry.cpp), which stand in front of it. VSTPluginMain is renamed and
// called by ours. The older entry main is named by an assembler label that no macro reaches
// and calls the wrapper directly, past our dispatcher: made weak, it yields to ours.
#define VSTPluginMain vemraJuceVstPluginMain
#pragma weak main_plugin
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
