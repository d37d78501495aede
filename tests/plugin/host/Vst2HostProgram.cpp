// vemra-vst2-host: the tests' VST2 host as a program of its own, so that an exported plug-in
// can be loaded where nothing of the product is: it links the host and the VST2 interface
// header, and nothing else of ours.
//
//   vemra-vst2-host COMMAND...
//
// The commands run in order; each prints what it found on lines of its own, words split by
// one tab. A failure prints one line to standard error and ends the program with status 1;
// an entry that answers null ends it with status 2.
//
//   modules                  the shared objects in this process ("module <path>" each)
//   load FILE                loads the plug-in and calls its entry
//   describe                 name, product, vendor, id, inputs, outputs, flags, parameters
//                            with names and values, programs with names
//   open | resume | suspend  effOpen, effMainsChanged 1 or 0
//   rate HZ | block FRAMES   effSetSampleRate, effSetBlockSize
//   set INDEX VALUE          setParameter
//   get INDEX                "parameter INDEX VALUE", the value in C99 hexadecimal
//   program INDEX            effSetProgram
//   note FRAME KEY VELOCITY  a note-on sent with the next process
//   process FRAMES IN OUT    processReplacing on FRAMES frames: IN holds the input channels
//                            one after the other as native floats ("-" for silence), OUT
//                            gets the output channels likewise
//   save-chunk FILE          effGetChunk (the whole state) into FILE
//   load-chunk FILE          effSetChunk from FILE
#include "support/Vst2TestHost.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <link.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using TestSupport::AudioChannels;
using TestSupport::MidiEvent;
using TestSupport::Vst2TestHost;

struct EntryAnsweredNull
{
    std::string file;
};

long number (const char* text, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol (text, &end, 10);
    if (errno != 0 || end == text || *end != 0)
        throw std::runtime_error (std::string (what) + " is not a whole number: " + text);
    return value;
}

float decimal (const char* text, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof (text, &end);
    if (errno != 0 || end == text || *end != 0)
        throw std::runtime_error (std::string (what) + " is not a number: " + text);
    return value;
}

std::string readFile (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error (std::string ("cannot read ") + path);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void writeFile (const char* path, const char* bytes, size_t size)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (bytes, (std::streamsize) size);
    if (! out.flush())
        throw std::runtime_error (std::string ("cannot write ") + path);
}

void printModules()
{
    ::dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
            std::printf ("module\t%s\n", info->dlpi_name);
        return 0;
        },
        nullptr);
}

void describe (Vst2TestHost& host)
{
    std::printf ("name\t%s\n", host.effectName().c_str());
    std::printf ("product\t%s\n", host.productString().c_str());
    std::printf ("vendor\t%s\n", host.vendorString().c_str());
    std::printf ("id\t%u\n", (unsigned) host.uniqueId());
    std::printf ("inputs\t%d\noutputs\t%d\n", host.numInputs(), host.numOutputs());
    std::printf ("synth\t%d\n", (host.flags() & Vst2::effFlagsIsSynth) != 0 ? 1 : 0);
    std::printf ("chunks\t%d\n", (host.flags() & Vst2::effFlagsProgramChunks) != 0 ? 1 : 0);
    std::printf ("parameters\t%d\n", host.numParams());
    for (int index = 0; index < host.numParams(); ++index)
        std::printf ("parameter\t%d\t%s\t%a\n", index, host.parameterName (index).c_str(),
                     (double) host.getParameter (index));
    std::printf ("programs\t%d\n", host.numPrograms());
    for (int index = 0; index < host.numPrograms(); ++index)
    {
        char name[256] = {};
        host.dispatch (Vst2::effGetProgramNameIndexed, index, 0, name);
        name[sizeof (name) - 1] = 0;
        std::printf ("program\t%d\t%s\n", index, name);
    }
}

AudioChannels readInput (const char* path, int channels, int frames)
{
    AudioChannels input ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f));
    if (std::strcmp (path, "-") == 0)
        return input;

    const auto bytes = readFile (path);
    if (bytes.size() != (size_t) channels * (size_t) frames * sizeof (float))
        throw std::runtime_error (std::string (path) + " holds " + std::to_string (bytes.size()) + " bytes, not "
                                  + std::to_string (channels) + " channels of " + std::to_string (frames) + " floats");
    for (size_t channel = 0; channel < input.size(); ++channel)
        std::memcpy (input[channel].data(), bytes.data() + channel * (size_t) frames * sizeof (float),
                     (size_t) frames * sizeof (float));
    return input;
}

void writeOutput (const char* path, const AudioChannels& output)
{
    std::string bytes;
    for (const auto& channel : output)
        bytes.append (reinterpret_cast<const char*> (channel.data()), channel.size() * sizeof (float));
    writeFile (path, bytes.data(), bytes.size());
}

class Session
{
public:
    // Runs the commands from argument 1 on; throws on the first that fails.
    void run (int argumentCount, char** arguments)
    {
        for (int at = 1; at < argumentCount;)
        {
            const std::string command = arguments[at++];
            const auto take = [&] (int count) {
                if (at + count > argumentCount)
                    throw std::runtime_error (command + " needs " + std::to_string (count) + " argument(s)");
                char** taken = arguments + at;
                at += count;
                return taken;
            };
            runOne (command, take);
        }
    }

private:
    template <typename Take>
    void runOne (const std::string& command, Take& take)
    {
        if (command == "modules")
            return printModules();
        if (command == "load")
        {
            const char* file = take (1)[0];
            host = std::make_unique<Vst2TestHost> (file);
            if (! host->hasEffect())
                throw EntryAnsweredNull { file };
            return;
        }

        auto& plugin = loaded (command);
        if (command == "describe")
            describe (plugin);
        else if (command == "open")
            plugin.open();
        else if (command == "resume")
            plugin.resume();
        else if (command == "suspend")
            plugin.suspend();
        else if (command == "rate")
            plugin.setSampleRate (decimal (take (1)[0], "the rate"));
        else if (command == "block")
            plugin.setBlockSize ((int) number (take (1)[0], "the block size"));
        else if (command == "set")
        {
            auto** values = take (2);
            plugin.setParameter ((int) number (values[0], "the parameter"), decimal (values[1], "the value"));
        }
        else if (command == "get")
        {
            const int index = (int) number (take (1)[0], "the parameter");
            std::printf ("parameter\t%d\t%a\n", index, (double) plugin.getParameter (index));
        }
        else if (command == "program")
            plugin.dispatch (Vst2::effSetProgram, 0, number (take (1)[0], "the program"));
        else if (command == "note")
        {
            auto** values = take (3);
            notes.push_back (MidiEvent::noteOn ((int) number (values[0], "the frame"),
                                                (int) number (values[1], "the key"),
                                                (int) number (values[2], "the velocity")));
        }
        else if (command == "process")
        {
            auto** values = take (3);
            const int frames = (int) number (values[0], "the frame count");
            const auto input = readInput (values[1], plugin.numInputs(), frames);
            writeOutput (values[2], plugin.process (input, frames, notes));
            notes.clear();
        }
        else if (command == "save-chunk")
        {
            const auto chunk = plugin.getChunk();
            if (chunk.empty())
                throw std::runtime_error ("the plug-in gave no chunk");
            writeFile (take (1)[0], chunk.data(), chunk.size());
        }
        else if (command == "load-chunk")
        {
            const auto bytes = readFile (take (1)[0]);
            plugin.setChunk ({ bytes.begin(), bytes.end() });
        }
        else
            throw std::runtime_error ("unknown command: " + command);
    }

    Vst2TestHost& loaded (const std::string& command)
    {
        if (host == nullptr)
            throw std::runtime_error (command + " before load");
        return *host;
    }

    std::unique_ptr<Vst2TestHost> host;
    std::vector<MidiEvent> notes;
};
} // namespace

int main (int argumentCount, char** arguments)
{
    try
    {
        Session().run (argumentCount, arguments);
        std::fflush (stdout);
        return 0;
    }
    catch (const EntryAnsweredNull& null)
    {
        std::fflush (stdout);
        std::fprintf (stderr, "vemra-vst2-host: %s: the entry gave no plug-in\n", null.file.c_str());
        return 2;
    }
    catch (const std::exception& error)
    {
        std::fflush (stdout);
        std::fprintf (stderr, "vemra-vst2-host: %s\n", error.what());
        return 1;
    }
}
