// The analysis tests' reference data (analysis_reference.txt, written by
// analysis_reference.py from numpy and scipy): each line's first word names its kind, the
// rest are its words, read once per program.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace AnalysisReference
{
/** The lines of one kind, each split into its words after the kind. */
const std::vector<std::vector<std::string>>& lines (const std::string& kind);

/** The values of the "vector" line of that name. */
std::vector<float> vector (const std::string& name);

/** The same test signals the script analyses, as float samples of size n. */
std::vector<float> signal (const std::string& name, int n);
} // namespace AnalysisReference
