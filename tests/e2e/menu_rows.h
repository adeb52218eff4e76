// The menu as it stands on the screen, row by row with trailing blanks dropped: the one copy that
// the terminal tests and the plain-output tests compare with.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& menuRows() {
    static const std::vector<std::string> rows = {
        "Student's DataBase",
        "------------------",
        "",
        "         0) Reset Data File.",
        "         1) Enter New Student.",
        "         2) View list by ID.",
        "         3) View list by Name.",
        "         4) View list by Avrage.",
        "         5) Find by ID.",
        "         6) Find by Name.",
        "         7) Exit",
        "",
        " Select:",
    };
    return rows;
}
