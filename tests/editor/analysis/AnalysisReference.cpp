/*
 * Reads the reference file named by VEMRA_ANALYSIS_REFERENCE on first use and keeps it as a map
 * from each line's first word to the word lists of all lines of that kind, in file order. lines()
 * hands out one kind's group. vector() looks up a "vector" line by name and parses its values.
 * signal() builds n samples of one of three named sine mixes, or seeded noise for any other name.
 */
#include "AnalysisReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace AnalysisReference
{
namespace
{
using Lines = std::map<std::string, std::vector<std::vector<std::string>>>;

const Lines& all()
{
    // The static lambda runs once per program. If the file cannot be read, the failure is recorded
    // and the map stays empty, so every kind then has no lines.
    static const Lines read = [] {
        Lines result;
        std::ifstream file (VEMRA_ANALYSIS_REFERENCE);
        EXPECT_TRUE (file.good()) << "cannot read " << VEMRA_ANALYSIS_REFERENCE;
        std::string line;
        while (std::getline (file, line))
        {
            std::istringstream words (line);
            std::string kind, word;
            words >> kind;
            std::vector<std::string> rest;
            while (words >> word)
                rest.push_back (word);
            result[kind].push_back (std::move (rest));
        }
        return result;
    }();
    return read;
}
} // namespace

const std::vector<std::vector<std::string>>& lines (const std::string& kind)
{
    // An unknown kind gets this shared empty list, so callers can loop over the result without
    // checking it first.
    static const std::vector<std::vector<std::string>> none;
    const auto found = all().find (kind);
    return found == all().end() ? none : found->second;
}

std::vector<float> vector (const std::string& name)
{
    // Each "vector" line must hold at least its name. The first line whose name matches wins.
    for (const auto& words : lines ("vector"))
        if (words[0] == name)
        {
            std::vector<float> values;
            for (size_t i = 1; i < words.size(); ++i)
                values.push_back (std::stof (words[i]));
            return values;
        }
    // A non-fatal failure: the test goes on with an empty vector.
    ADD_FAILURE() << "no vector " << name;
    return {};
}

std::vector<float> signal (const std::string& name, int n)
{
    const double pi = 3.14159265358979323846;
    std::vector<float> x ((size_t) n);
    // A fixed seed makes the noise the same on every call. The uint32 arithmetic wraps modulo
    // 2^32.
    std::uint32_t state = 12345;
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        if (name == "centred")
            v = std::sin (2.0 * pi * 64 * i / n);
        else if (name == "halfbin")
            v = std::sin (2.0 * pi * 100.5 * i / n);
        else if (name == "twotones")
            v = 0.5 * std::sin (2.0 * pi * 50.25 * i / n) + 0.25 * std::cos (2.0 * pi * 200 * i / n + 0.3);
        else
        {
            state = state * 1664525u + 1013904223u;
            // state / 2^32 lies in [0, 1), so doubling it and subtracting one gives [-1, 1).
            v = state / 4294967296.0 * 2.0 - 1.0;
        }
        x[(size_t) i] = (float) v;
    }
    return x;
}
} // namespace AnalysisReference
