#include "folded_name_insertion.h"

#include <cstdint>
#include <cstring>

#include "commands/name_compare.h"

namespace {

// compareNames on two folded names: signed bytes up to the end of both.
int compareFolded(const FoldedName& first, const FoldedName& second) {
    for (std::size_t p = 0;; ++p) {
        const auto a = static_cast<std::int8_t>(first[p]);
        const auto b = static_cast<std::int8_t>(second[p]);
        if (a != b)
            return a > b ? 1 : -1;
        if (a == 0)
            return 0;
    }
}

// The first position whose entry must come after the record: the entries that must come after
// it form the table's tail, since the folded comparison is a consistent ordering.
std::int32_t upperBound(const SortedTable& table, const FoldedNames& folded,
                        const FoldedName& name) {
    std::int32_t low = 0;
    std::int32_t high = table.count;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const auto arrival =
            static_cast<std::size_t>(table.order[static_cast<std::size_t>(middle)]);
        if (compareFolded(folded.byArrival[arrival], name) > 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace

bool insertByFoldedName(SortedTable& table, FoldedNames& folded, const StudentRecord& record) {
    if (table.count >= kSlotCount)
        return false;
    const auto arrival = static_cast<std::size_t>(table.count);
    FoldedName& name = folded.byArrival[arrival];
    copyText(record.name, name.data());
    foldUpper(name.data());
    const std::int32_t position = upperBound(table, folded, name);
    table.records[arrival] = record;
    std::int16_t* gap = table.order.data() + position;
    std::memmove(gap + 1, gap,
                 sizeof(std::int16_t) * (arrival - static_cast<std::size_t>(position)));
    *gap = static_cast<std::int16_t>(arrival);
    ++table.count;
    return true;
}
