// The students of the register as rows of text: their order, their fields with damaged values
// replaced and warned about, and the output written whole.
#include "tables/export_rows.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/sorted_table.h"
#include "store/register_file.h"
#include "store/whole_file.h"
#include "text/utf8_check.h"

// The listing by ID is the register's own order; the sorted ones go through the listings'
// table, which holds at most kSlotCount students.
std::vector<std::size_t> orderedSlots(const RegisterContents& contents, ExportOrder order,
                                      const std::string& path) {
    std::vector<std::size_t> used;
    for (std::size_t slot = 0; slot < contents.records.size(); ++slot) {
        if (holdsStudent(contents.records[slot])) used.push_back(slot);
    }
    if (order == ExportOrder::id) return used;
    const auto insert = order == ExportOrder::name ? insertByName : insertByAverage;
    auto table = std::make_unique<SortedTable>();
    for (const std::size_t slot : used) {
        if (!insert(*table, contents.records[slot])) {
            tellUser(path + ": more than " + std::to_string(kSlotCount) +
                     " students; the sorted export holds the first " + std::to_string(kSlotCount));
            break;
        }
    }
    std::vector<std::size_t> slots;
    for (std::int32_t k = 0; k < table->count; ++k) {
        // Entry k arrived as the sortedArrival-th used record.
        slots.push_back(used[sortedArrival(*table, k)]);
    }
    return slots;
}

ExportRow rowOf(const StudentRecord& record, std::size_t slot, const DamageReport& report,
                const char* nonNumberWrittenAs) {
    ExportRow row;
    row.id = std::to_string(record.id);
    for (std::size_t k = 0; k < std::size(kTextFields); ++k)
        row.texts[k] = fieldText(record.*kTextFields[k].field);
    for (const SlotFault& fault : slotFaults(record, slot)) {
        // A text as it can be written and imported again: bytes that are not UTF-8 and control
        // characters (which a damaged file may hold, and import refuses) replaced by U+FFFD.
        if (fault.kind == SlotFault::kNotUtf8 || fault.kind == SlotFault::kControlCharacter) {
            report.warn(fault.words + "; written with U+FFFD");
            std::string& text = row.texts[fault.field];
            text = replaceControlCharacters(replaceInvalidUtf8(text));
        }
        if (fault.kind == SlotFault::kNoNumber)
            report.warn(fault.words + "; written as " + nonNumberWrittenAs);
    }
    row.hasAverage = averageFault(record.average) == nullptr;
    if (row.hasAverage) row.average = averageText(record.average);
    return row;
}

int writeOutput(const std::string& outputPath, const std::string& text, int status) {
    if (outputPath.empty()) {
        printOut(text);
        return checkOutput(status);
    }
    const int error = writeWholeFile(outputPath, text);
    return error == 0 ? status : reportFailure(outputPath, registerErrorText(error));
}
