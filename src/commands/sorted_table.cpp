#include "commands/sorted_table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "commands/name_compare.h"

namespace {

bool isFull(const SortedTable& table) { return table.count >= kSlotCount; }

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::size_t kNameKeyBytes = kNameKeyWords * sizeof(std::uint64_t);

// The name's key. Past the shorter of two names both keys hold its terminator's zero, which
// meets the longer name's next byte there, as in compareNames; two names that end together
// agree on every padding byte.
NameKey nameKey(const char* name) {
    char folded[kNameKeyBytes] = {};
    copyText(name, folded);
    foldUpper(folded);
    NameKey key{};
    for (std::size_t w = 0; w < kNameKeyWords; ++w) {
        std::uint64_t word = 0;
        std::memcpy(&word, folded + w * sizeof word, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        key[w] = word ^ kHighBits;
    }
    return key;
}

// Stores the record after the others and makes it entry `position`, moving the entries before
// it one place back or those from there on one place on, whichever are fewer.
void placeAt(SortedTable& table, std::int32_t position, const StudentRecord& record) {
    const auto arrival = static_cast<std::size_t>(table.count);
    table.records[arrival] = record;
    std::int16_t* const entries = table.order.data() + table.first;
    const auto before = static_cast<std::size_t>(position);
    std::int16_t* gap = entries + position;
    if (before < arrival - before) {
        std::memmove(entries - 1, entries, sizeof(std::int16_t) * before);
        --table.first;
        --gap;
    } else {
        std::memmove(gap + 1, gap, sizeof(std::int16_t) * (arrival - before));
    }
    *gap = static_cast<std::int16_t>(arrival);
    ++table.count;
}

bool comesAfterByAverage(const StudentRecord& entry, const StudentRecord& record) {
    return !(entry.average >= record.average);
}

// The walk from the end: the first position whose predecessor need not move.
template <typename ComesAfter>
std::int32_t walkFromEnd(const SortedTable& table, const StudentRecord& record,
                         ComesAfter comesAfter) {
    std::int32_t position = table.count;
    while (position > 0 && comesAfter(sortedEntry(table, position - 1), record))
        --position;
    return position;
}

// The same position found by halving, valid when the entries that must come after the record
// form the table's tail (a consistent ordering, and the table in that order). `entryComesAfter`
// tells it for entry k of the sorted order.
template <typename EntryComesAfter>
std::int32_t searchUpperBound(const SortedTable& table, EntryComesAfter entryComesAfter) {
    std::int32_t low = 0;
    std::int32_t high = table.count;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (entryComesAfter(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace

bool insertByName(SortedTable& table, const StudentRecord& record) {
    if (isFull(table)) return false;
    // The name is copied and folded once, as compareNames would at each comparison, into a key
    // whose order is exactly compareNames's. That comparison is a consistent ordering, so
    // halving always finds the place.
    NameKey& key = table.nameKeys[static_cast<std::size_t>(table.count)];
    key = nameKey(record.name);
    const std::int32_t position = searchUpperBound(
        table, [&](std::int32_t k) { return table.nameKeys[sortedArrival(table, k)] > key; });
    placeAt(table, position, record);
    return true;
}

bool insertByAverage(SortedTable& table, const StudentRecord& record) {
    if (isFull(table)) return false;
    const bool newIsNaN = std::isnan(record.average);
    // NaN compares false with everything: it breaks the ordering, and only the walk itself
    // gives the exact place.
    const std::int32_t position =
        (table.holdsNaN || newIsNaN)
            ? walkFromEnd(table, record, comesAfterByAverage)
            : searchUpperBound(table, [&](std::int32_t k) {
                  return comesAfterByAverage(sortedEntry(table, k), record);
              });
    placeAt(table, position, record);
    table.holdsNaN = table.holdsNaN || newIsNaN;
    return true;
}
