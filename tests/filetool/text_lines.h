// The lines of a program's output, for the tests that read it line by line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

// The lines of text without their line ends; a last line without one counts as well.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
