// An experiment for the listing by name, measured by listing_bench and by the studentdb_folded
// variant: each name is folded to upper case once, when its record arrives, and the binary search
// compares the folded names byte by byte. The places found are exactly those of compareNames,
// which folds both names again at every comparison.
#pragma once

#include <array>

#include "commands/sorted_table.h"
#include "store/student_record.h"

// A name folded as compareNames folds it, with its terminator.
using FoldedName = std::array<char, kTextFieldSize + 1>;

// The folded name of each record of a table, at the record's position of arrival.
struct FoldedNames {
    std::array<FoldedName, kSlotCount> byArrival;
};

// As insertByName, keeping `folded` beside the table (the same table since it was empty).
bool insertByFoldedName(SortedTable& table, FoldedNames& folded, const StudentRecord& record);
