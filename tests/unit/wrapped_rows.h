// The rows a message of the program fills when it continues on the next row where it does not
// fit, as the tests expect them: for the in-process and the end-to-end tests alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The rows that `text` fills from `column` in a window `width` columns wide, each continuing on
// the next where it does not fit; trailing blanks trimmed, as a plain output and a session's
// screen show rows.
inline std::vector<std::string> wrappedRows(std::string_view text, int column, int width) {
    std::vector<std::string> rows{std::string(static_cast<std::size_t>(column - 1), ' ')};
    for (const char c : text) {
        if (rows.back().size() == static_cast<std::size_t>(width)) rows.emplace_back();
        rows.back() += c;
    }
    for (std::string& row : rows)
        row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

// True when `rows` holds `expected` as a run of consecutive rows.
inline bool holdsRows(const std::vector<std::string>& rows,
                      const std::vector<std::string>& expected) {
    for (std::size_t r = 0; r + expected.size() <= rows.size(); ++r) {
        bool same = true;
        for (std::size_t k = 0; k < expected.size() && same; ++k)
            same = rows[r + k] == expected[k];
        if (same) return true;
    }
    return false;
}
