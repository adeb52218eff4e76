// find: the students whose name, major or city holds a text anywhere, letter case and accents
// set aside (search_folding.h), shown as the text report's class list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct FindOptions {
    std::string registerPath;
    std::string text;
    std::optional<std::size_t> field;  // the one of kTextFields to look in; all three without it
};

// Why TEXT cannot be looked for (not UTF-8, nothing left once case and accents are set aside);
// empty when it can.
std::string findTextProblem(const std::string& text);

// Writes the table of the students found, in the order of the listing by ID; damaged values are
// shown as the report shows them, each with the report's warning. Returns kExitSuccess when any
// student is found, kExitDataProblem (with one line on standard error) when none is.
int findStudents(const FindOptions& options);
