// find: the students whose name, major or city holds a text anywhere, letter case and accents
// set aside (search_folding.h), shown as the text report's class list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kFindHelp =
    "Usage: studentdb-file find TEXT [--field name|major|city]\n"
    "Shows every student whose name, major or city holds TEXT anywhere, letter case and\n"
    "accents set aside in every script (zoe finds Zoë and ZOË, emile finds Émile), as a\n"
    "table of ID, name, major, city and average, by ID.\n"
    "Exit status 0 when a student is found, 1 when none is.\n"
    "\n"
    "  --field FIELD    look in this field only: name, major or city\n"
    "  --register PATH  the register (default: stud.dat)\n";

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
