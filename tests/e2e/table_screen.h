// What the tables of the listings and lookups look like on the screen, for whole-screen checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.h"

// The questions of the two lookups.
inline const std::string kByIdTitle = "Find Student by Std ID";
inline const std::string kByIdUnderline(22, '-');
inline const std::string kByIdPrompt = "Enter Student ID: ";
inline const std::string kByNameTitle = "Find Student by Name";
inline const std::string kByNameUnderline(20, '-');
inline const std::string kByNamePrompt = "Enter Student Name: ";

// The three listings: the menu key that opens each and the heading it writes.
struct Listing {
    const char* label;
    const char* key;
    std::string title;
    std::string underline;
};

inline const Listing kById{"ById", "2", "Student's Information (Sorted bt ID)",
                           std::string(35, '-')};
inline const Listing kByName{"ByName", "3", "Student's Information (Sorted bt Name)",
                             std::string(38, '-')};
inline const Listing kByAverage{"ByAverage", "4", "Student's Information (Sorted bt Avrage)",
                                std::string(39, '-')};

inline void PrintTo(const Listing& listing, std::ostream* out) { *out << listing.label; }

// A row as the screen shows it: without trailing blanks.
inline std::string shown(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The column header as the terminal shows it: tab stops every 8 columns.
inline const std::string kHeaderRow = "ID              Name            Avrage  Major   City";

// One student row as printStudentRow places it: id from column 1, name from 16, average from
// 34, major from 42, city from 49, each written over whatever the fields before it left there.
// `average` is the text the program shows (the %g form).
inline std::string tableRow(std::int32_t id, std::string_view name, std::string_view average,
                            std::string_view major, std::string_view city) {
    std::string line(100, ' ');
    const auto put = [&line](std::size_t column, std::string_view text) {
        line.replace(column - 1, text.size(), text);
    };
    put(1, std::to_string(id));
    put(16, name);
    put(34, average);
    put(42, major);
    put(49, city);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// Rows 1 to 5 of every listing, then its table rows from row 6.
inline Rows listingScreen(const Listing& listing, const Rows& tableRows) {
    Rows rows = {"", listing.title, listing.underline, kHeaderRow, ""};
    rows.insert(rows.end(), tableRows.begin(), tableRows.end());
    return rows;
}

// Writes a register file of `slots` slots with the given records into the session's directory.
inline void writeRegister(const MultiplexerSession& session,
                          const std::vector<std::pair<int, std::string>>& placed,
                          int slots = kSlotCount) {
    writeFileBytes(session.path(kDataFileName), registerBytes(slots, placed));
}

// Starts the program and waits for its menu.
inline testing::AssertionResult startAtMenu(MultiplexerSession& session) {
    session.start();
    return session.waitForScreen(menuScreen());
}

// ---- a full register: 800 students whose names fall as the slots rise ----------------------

inline std::string fullRegisterName(int slot) {
    return "Student" + std::to_string(1000 + kSlotCount - slot);
}

inline std::string fullRegisterAverage(int slot) { return std::to_string(slot % 20); }

inline std::vector<std::pair<int, std::string>> fullRegister() {
    std::vector<std::pair<int, std::string>> placed;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        placed.emplace_back(slot, recordBytes(kFirstStudentId + slot, fullRegisterName(slot),
                                              "Major", "City", static_cast<float>(slot % 20)));
    }
    return placed;
}

inline std::string fullRegisterRow(int slot) {
    return tableRow(kFirstStudentId + slot, fullRegisterName(slot), fullRegisterAverage(slot),
                    "Major", "City");
}

// The rows from the last one that reads `first` down to the last non-empty row.
inline Rows rowsFromLast(const Rows& all, const std::string& first) {
    const auto found = std::find(all.rbegin(), all.rend(), first);
    if (found == all.rend()) return {};
    Rows rows(std::prev(found.base()), all.end());
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// True once some row of the screen reads exactly `row`.
inline std::function<bool(const Rows&)> showsRow(const std::string& row) {
    return
        [row](const Rows& rows) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
}
