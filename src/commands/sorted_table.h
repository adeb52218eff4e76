// The table that the sorted listings build while they read the register: whole records, kept in
// order as each one arrives.
#pragma once

#include <array>
#include <cstdint>

#include "store/student_record.h"

// A name folded as compareNames folds it and padded with zero bytes to three machine words,
// each word holding its eight bytes first byte most significant, each byte's high bit flipped:
// comparing two keys word by word as unsigned numbers is compareNames's order.
inline constexpr std::size_t kNameKeyWords = 3;
using NameKey = std::array<std::uint64_t, kNameKeyWords>;
static_assert(kNameKeyWords * sizeof(std::uint64_t) > kTextFieldSize, "a key holds a whole name");

// The records stay where they arrived; the order is kept as a list of their positions, so that
// an insertion moves two bytes per entry instead of a whole record, and of the entries on the
// shorter side of the new one only: the list has room on both sides.
struct SortedTable {
    // The arrays are left uninitialised (a table is made for each listing): only the entries
    // below count are ever read.
    SortedTable() {}  // NOLINT(modernize-use-equals-default): = default would zero them
    std::array<StudentRecord, kSlotCount> records;  // in order of arrival
    // order[first + k]: position in records of entry k.
    std::array<std::int16_t, std::size_t{2} * kSlotCount> order;
    std::int32_t first = kSlotCount;
    // Each record's name key, made once on arrival, for insertByName.
    std::array<NameKey, kSlotCount> nameKeys;
    std::int32_t count = 0;
    // Set once a NaN average has entered the table: from then on the averages are no longer an
    // ordering that a binary search may rely on.
    bool holdsNaN = false;
};
static_assert(kSlotCount <= INT16_MAX, "positions fit the order list");

// Where entry k of the table in its sorted order (0 <= k < count) stands in records: the
// number of records that arrived before it.
inline std::size_t sortedArrival(const SortedTable& table, std::int32_t k) {
    const auto at = static_cast<std::size_t>(table.first) + static_cast<std::size_t>(k);
    return static_cast<std::size_t>(table.order[at]);
}

// Entry k of the table in its sorted order (0 <= k < count).
inline const StudentRecord& sortedEntry(const SortedTable& table, std::int32_t k) {
    return table.records[sortedArrival(table, k)];
}

// Both insertions put the record at the same place as the walk from the end of the table that
// moves every entry that must come after the new record one place on and stops at the first one
// that need not move; records that compare equal therefore keep their order of arrival. A full
// table (kSlotCount entries) ignores the record and returns false.

// An entry must come after the record when compareNames(entry's name, record's name) > 0.
bool insertByName(SortedTable& table, const StudentRecord& record);

// An entry must come after the record when its average is not greater than or equal to the
// record's: the highest average first, NaN averages placed exactly as that walk places them.
bool insertByAverage(SortedTable& table, const StudentRecord& record);
