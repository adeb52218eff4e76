// export: every student of the register as CSV or JSON, in the order of one of the listings.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/sorted_table.h"
#include "filetool/csv.h"
#include "filetool/file_commands.h"
#include "filetool/json.h"
#include "filetool/tool_support.h"
#include "filetool/utf8_check.h"
#include "store/register_file.h"

namespace {

constexpr const char* kWriteBinary = "wb";
constexpr const char* kJsonIndent = "  ";

// Slots of the used records, in the order of the chosen listing. The listing by ID is the
// register's own order; the sorted ones go through the listings' table, which holds at most
// kSlotCount students.
std::vector<std::size_t> orderedSlots(const RegisterContents& contents, ExportOrder order,
                                      const std::string& path) {
    std::vector<std::size_t> used;
    for (std::size_t slot = 0; slot < contents.records.size(); ++slot) {
        if (contents.records[slot].inUse == 1) used.push_back(slot);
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

// One student's fields as the export writes them; damaged values come with a warning.
struct ExportRow {
    std::string id;
    std::string texts[std::size(kTextFields)];
    std::string average;  // empty when the stored average is no number
    bool hasAverage = true;
};

ExportRow rowOf(const StudentRecord& record, const std::string& subject,
                const char* nonNumberWrittenAs) {
    ExportRow row;
    row.id = std::to_string(record.id);
    for (std::size_t k = 0; k < std::size(kTextFields); ++k) {
        const std::string_view text = fieldText(record.*kTextFields[k].field);
        if (!isValidUtf8(text)) {
            tellUser(subject + ": " + kTextFields[k].column +
                     " is not valid UTF-8; written with U+FFFD");
        }
        row.texts[k] = replaceInvalidUtf8(text);
    }
    if (const char* fault = averageFault(record.average); fault != nullptr) {
        tellUser(subject + ": average is " + fault + "; written as " + nonNumberWrittenAs);
        row.hasAverage = false;
    } else {
        row.average = averageText(record.average);
    }
    return row;
}

std::string csvText(const RegisterContents& contents, const std::vector<std::size_t>& slots,
                    const std::string& path) {
    std::string out;
    appendCsvRecord(out, {kIdColumn, kTextFields[0].column, kTextFields[1].column,
                          kTextFields[2].column, kAverageColumn});
    for (const std::size_t slot : slots) {
        const ExportRow row = rowOf(contents.records[slot], slotSubject(path, slot), "empty");
        appendCsvRecord(out, {row.id, row.texts[0], row.texts[1], row.texts[2], row.average});
    }
    return out;
}

void appendJsonMember(std::string& out, const char* key, bool first) {
    if (!first) out += ", ";
    appendJsonString(out, key);
    out += ": ";
}

std::string jsonText(const RegisterContents& contents, const std::vector<std::size_t>& slots,
                     const std::string& path) {
    std::string out = "[";
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const ExportRow row =
            rowOf(contents.records[slots[k]], slotSubject(path, slots[k]), "null");
        out += k == 0 ? "\n" : ",\n";
        out += kJsonIndent;
        out += '{';
        appendJsonMember(out, kIdColumn, true);
        out += row.id;
        for (std::size_t t = 0; t < std::size(kTextFields); ++t) {
            appendJsonMember(out, kTextFields[t].column, false);
            appendJsonString(out, row.texts[t]);
        }
        appendJsonMember(out, kAverageColumn, false);
        out += row.hasAverage ? row.average : "null";
        out += '}';
    }
    out += slots.empty() ? "]\n" : "\n]\n";
    return out;
}

// Writes text to the file, or to standard output when outputPath is empty.
int writeOutput(const std::string& outputPath, const std::string& text) {
    const bool toFile = !outputPath.empty();
    std::FILE* out = toFile ? std::fopen(outputPath.c_str(), kWriteBinary) : stdout;
    const std::string name = toFile ? outputPath : "standard output";
    if (out == nullptr) return reportFailure(name, registerErrorText(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool finished = toFile ? std::fclose(out) == 0 : std::fflush(out) == 0;
    if (!written || !finished) return reportFailure(name, registerErrorText(errno));
    return kExitSuccess;
}

}  // namespace

int exportRegister(const ExportOptions& options) {
    const RegisterContents contents = loadRegister(options.registerPath);
    if (contents.status != kRegisterOk)
        return reportRegisterFailure(options.registerPath, contents.status);
    const std::vector<std::size_t> slots =
        orderedSlots(contents, options.order, options.registerPath);
    const std::string text = options.format == ExportFormat::csv
                                 ? csvText(contents, slots, options.registerPath)
                                 : jsonText(contents, slots, options.registerPath);
    return writeOutput(options.outputPath, text);
}
