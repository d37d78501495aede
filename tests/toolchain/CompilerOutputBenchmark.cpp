// Reading a 5,000-line build log into diagnostics: in one piece, as it arrives in 100
// prints (parsed incrementally), and, for comparison, parsed again from the start on every
// print. The log is real clang-14 output on the broken fixtures, repeated. Then one line of
// 400,000 characters full of "::" pairs (a deep template error), whole and in the console's
// 10,000-byte prints: it costs what its length costs, not its length squared.
#include "toolchain/CompilerOutputParser.h"
#include "LongCompilerLines.h"
#include "support/SoundCompiler.h"
#include "support/ToolRun.h"

#include <benchmark/benchmark.h>

namespace
{
// Runs the compiler once on Mistakes.cpp and keeps the result in a function-local static, so the
// compile happens on the first call only; every benchmark calls this before its timed loop, so the
// compile is never timed.
const juce::String& fiveThousandLines()
{
    static const juce::String log = [] {
        const auto folder = TestSupport::sourceFolder() / "tests" / "toolchain" / "fixtures" / "broken";
        const auto run = TestSupport::runTool ({ TestSupport::clangxx(), "-std=c++17", "-fsyntax-only", "-Wall",
                                                 "-fdiagnostics-show-template-tree",
                                                 (folder / "Mistakes.cpp").string() });
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (run.output.c_str()));
        // Blank lines are dropped here, so each of the 5,000 lines carries text.
        lines.removeEmptyStrings();

        juce::StringArray repeated;
        while (repeated.size() < 5000)
            repeated.add (lines[repeated.size() % lines.size()]);
        // The final newline makes the last line end like every other one.
        return repeated.joinIntoString ("\n") + "\n";
    }();
    return log;
}

// Cuts the log at length * i / prints with integer division, so each piece ends where the next
// begins and the pieces join back into the log exactly; the cuts ignore line ends and usually fall
// mid-line. For a length of 250,001 and 100 prints, piece 0 is [0, 2500) and piece 99 ends at
// 250,001.
juce::StringArray inPrints (int prints)
{
    const auto& log = fiveThousandLines();
    juce::StringArray pieces;
    for (int i = 0; i < prints; ++i)
        pieces.add (log.substring (log.length() * i / prints, log.length() * (i + 1) / prints));
    return pieces;
}
} // namespace

static void parseFiveThousandLinesAtOnce (benchmark::State& state)
{
    const auto& log = fiveThousandLines();
    for (auto _ : state)
    {
        // A new parser on each iteration, so each iteration parses from empty.
        Toolchain::CompilerOutputParser parser;
        parser.append (log);
        // Reading the result and passing its pointer to DoNotOptimize keeps the parse from being
        // optimised away.
        benchmark::DoNotOptimize (parser.getCompleteLines().data());
    }
    // kIsRate divides the count by the elapsed time, so 5,000 lines times the iterations gives
    // lines per second.
    state.counters["lines/s"] = benchmark::Counter (5000.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (parseFiveThousandLinesAtOnce)->Unit (benchmark::kMillisecond);

static void parseFiveThousandLinesAsTheyArriveInAHundredPrints (benchmark::State& state)
{
    const auto pieces = inPrints (100);
    for (auto _ : state)
    {
        // One parser per iteration, fed all 100 pieces, with the complete lines read after each
        // piece as a console would read them.
        Toolchain::CompilerOutputParser parser;
        for (const auto& piece : pieces)
        {
            parser.append (piece);
            benchmark::DoNotOptimize (parser.getCompleteLines().data());
        }
    }
}
BENCHMARK (parseFiveThousandLinesAsTheyArriveInAHundredPrints)->Unit (benchmark::kMillisecond);

static void parseTheWholeLogAgainOnEachOfAHundredPrints (benchmark::State& state)
{
    const auto pieces = inPrints (100);
    for (auto _ : state)
    {
        // The text grows by one piece per print and a fresh parser reads all of it each time.
        // Print k parses k pieces, so the 100 prints parse 5,050 piece-lengths, against 100 when
        // parsing incrementally.
        juce::String text;
        for (const auto& piece : pieces)
        {
            text += piece;
            Toolchain::CompilerOutputParser parser;
            parser.append (text);
            benchmark::DoNotOptimize (parser.getCompleteLines().data());
        }
    }
}
BENCHMARK (parseTheWholeLogAgainOnEachOfAHundredPrints)->Unit (benchmark::kMillisecond);

static void parseALineOfFourHundredThousandCharacters (benchmark::State& state)
{
    const auto& line = ToolchainTests::longErrorLine();
    for (auto _ : state)
        benchmark::DoNotOptimize (Toolchain::parseCompilerOutput (line));
    // Counts UTF-8 bytes, so the report is in bytes per second of the line as encoded.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) line.getNumBytesAsUTF8());
}
BENCHMARK (parseALineOfFourHundredThousandCharacters)->Unit (benchmark::kMillisecond);

static void parseALineOfFourHundredThousandCharactersWithoutLocation (benchmark::State& state)
{
    // Times the same one-shot parse on the other long line; no byte rate is reported here.
    const auto& line = ToolchainTests::longLineWithoutLocation();
    for (auto _ : state)
        benchmark::DoNotOptimize (Toolchain::parseCompilerOutput (line));
}
BENCHMARK (parseALineOfFourHundredThousandCharactersWithoutLocation)->Unit (benchmark::kMillisecond);

static void parseALineOfFourHundredThousandCharactersInTenThousandBytePrints (benchmark::State& state)
{
    const auto& line = ToolchainTests::longErrorLine();
    juce::StringArray pieces;
    // juce::String::substring clamps the end to the length, so a 400,000-character line gives
    // exactly 40 pieces and a shorter last piece is never padded.
    for (int start = 0; start < line.length(); start += 10000)
        pieces.add (line.substring (start, start + 10000));
    // A newline as a print of its own closes the long line only after all 40 pieces have arrived.
    pieces.add ("\n");

    for (auto _ : state)
    {
        Toolchain::CompilerOutputParser parser;
        for (const auto& piece : pieces)
            parser.append (piece);
        // The lines are read once, after the last print, not after each piece.
        benchmark::DoNotOptimize (parser.getCompleteLines().data());
    }
}
BENCHMARK (parseALineOfFourHundredThousandCharactersInTenThousandBytePrints)->Unit (benchmark::kMillisecond);
