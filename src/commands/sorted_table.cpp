#include "commands/sorted_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "commands/name_compare.h"

namespace {

bool isFull(const SortedTable& table) {
    return table.count >= kSlotCount;
}

// Moves the entries from `position` to the end one place on and puts the record in the gap.
void placeAt(SortedTable& table, std::int32_t position, const StudentRecord& record) {
    StudentRecord* gap = table.entries.data() + position;
    std::memmove(gap + 1, gap,
                 sizeof(StudentRecord) * static_cast<std::size_t>(table.count - position));
    *gap = record;
    ++table.count;
}

bool comesAfterByName(const StudentRecord& entry, const StudentRecord& record) {
    return compareNames(entry.name, record.name) > 0;
}

bool comesAfterByAverage(const StudentRecord& entry, const StudentRecord& record) {
    return !(entry.average >= record.average);
}

// The walk from the end: the first position whose predecessor need not move.
template <typename ComesAfter>
std::int32_t walkFromEnd(const SortedTable& table, const StudentRecord& record,
                         ComesAfter comesAfter) {
    std::int32_t position = table.count;
    while (position > 0 && comesAfter(table.entries[position - 1], record))
        --position;
    return position;
}

// The same position found by halving, valid when comesAfter is a consistent ordering and the
// table is in that order: the entries that must come after the record form its tail.
template <typename ComesAfter>
std::int32_t searchUpperBound(const SortedTable& table, const StudentRecord& record,
                              ComesAfter comesAfter) {
    const StudentRecord* first = table.entries.data();
    const StudentRecord* found = std::partition_point(
        first, first + table.count,
        [&](const StudentRecord& entry) { return !comesAfter(entry, record); });
    return static_cast<std::int32_t>(found - first);
}

}  // namespace

bool insertByName(SortedTable& table, const StudentRecord& record) {
    if (isFull(table))
        return false;
    // The comparison of folded names is a consistent ordering, so halving always finds the place.
    placeAt(table, searchUpperBound(table, record, comesAfterByName), record);
    return true;
}

bool insertByAverage(SortedTable& table, const StudentRecord& record) {
    if (isFull(table))
        return false;
    const bool newIsNaN = std::isnan(record.average);
    // NaN compares false with everything: it breaks the ordering, and only the walk itself
    // gives the exact place.
    const std::int32_t position = (table.holdsNaN || newIsNaN)
                                      ? walkFromEnd(table, record, comesAfterByAverage)
                                      : searchUpperBound(table, record, comesAfterByAverage);
    placeAt(table, position, record);
    table.holdsNaN = table.holdsNaN || newIsNaN;
    return true;
}
