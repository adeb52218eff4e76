// export: every student of the register as CSV, JSON, an xlsx workbook or an OpenDocument
// spreadsheet, in the order of one of
// the listings.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/sorted_table.h"
#include "console/terminal.h"
#include "filetool/file_commands.h"
#include "store/register_file.h"
#include "store/whole_file.h"
#include "tables/csv.h"
#include "tables/export_rows.h"
#include "tables/json.h"
#include "tables/tool_support.h"
#include "text/display_units.h"
#include "text/utf8_check.h"
#include "workbook/workbook_helper.h"

namespace {

constexpr const char* kJsonIndent = "  ";
constexpr char kDecimalPoint = '.';
constexpr char kDecimalComma = ',';
constexpr const char* kStandardOutputTitle = "standard output";
// IDs and averages as numbers, the texts as text.
constexpr XlsxKind kWorkbookKinds[] = {XlsxKind::number, XlsxKind::text, XlsxKind::text,
                                       XlsxKind::text, XlsxKind::number};

// The average as spreadsheets in many locales write it: 13,5.
std::string withDecimalComma(std::string average) {
    // Works on the finished text: "13.5" becomes "13,5", and a text without a point stays as it
    // is.
    std::replace(average.begin(), average.end(), kDecimalPoint, kDecimalComma);
    return average;
}

std::string csvText(const RegisterContents& contents, const std::vector<std::size_t>& slots,
                    const ExportOptions& options, std::size_t& warnings) {
    // Builds its own rows instead of using exportRows, since the guarding of texts and the decimal
    // comma belong to CSV alone.
    std::string out;
    const char separator = options.separator;
    appendCsvRecord(out,
                    {kIdColumn, kTextFields[0].column, kTextFields[1].column, kTextFields[2].column,
                     kAverageColumn},
                    separator);
    for (const std::size_t slot : slots) {
        ExportRow row = rowOf(contents.records[slot], slot,
                              {slotSubject(options.registerPath, slot), warnings}, "empty");
        // Changes the row's own copies of the texts, so the register's records are not altered.
        // With raw the texts are written as they were read.
        if (!options.raw) {
            for (std::string& text : row.texts)
                guardFromFormula(text);
        }
        const std::string average =
            options.decimalComma ? withDecimalComma(row.average) : row.average;
        appendCsvRecord(out, {row.id, row.texts[0], row.texts[1], row.texts[2], average},
                        separator);
    }
    return out;
}

// The header and one row per student: what the CSV and the workbook both write.
std::vector<std::vector<std::string>> exportRows(const RegisterContents& contents,
                                                 const std::vector<std::size_t>& slots,
                                                 const std::string& path, std::size_t& warnings) {
    std::vector<std::vector<std::string>> rows{{kIdColumn, kTextFields[0].column,
                                                kTextFields[1].column, kTextFields[2].column,
                                                kAverageColumn}};
    // slots sets the order of the rows, and row 0 is the header. The five fields must keep the
    // order of kWorkbookKinds, which gives each column its kind by position.
    for (const std::size_t slot : slots) {
        const ExportRow row =
            rowOf(contents.records[slot], slot, {slotSubject(path, slot), warnings}, "empty");
        rows.push_back({row.id, row.texts[0], row.texts[1], row.texts[2], row.average});
    }
    return rows;
}

// The columns a text takes when shown, wide characters counted twice.
std::size_t shownWidth(std::string_view text) {
    std::size_t columns = 0;
    // Goes forward one display unit at a time, so a character of several bytes is measured once
    // and not byte by byte.
    while (!text.empty()) {
        const DisplayUnit unit = nextDisplayUnit(text);
        columns += static_cast<std::size_t>(unit.columns);
        text.remove_prefix(unit.length);
    }
    return columns;
}

// The rows with each column's kind and the width of its widest field, for the workbook.
WorkbookTable workbookTable(std::vector<std::vector<std::string>> rows) {
    WorkbookTable table;
    for (const XlsxKind kind : kWorkbookKinds)
        table.columns.push_back({kind, 0});
    for (const std::vector<std::string>& row : rows) {
        // The header row takes part too, so a column is at least as wide as its title. A title of
        // 5 columns over texts of up to 11 gives a width of 11.
        for (std::size_t k = 0; k < row.size() && k < table.columns.size(); ++k)
            table.columns[k].width = std::max(table.columns[k].width, shownWidth(row[k]));
    }
    // The rows are moved only after the widths are measured, as they cannot be read from here
    // afterwards.
    table.rows = std::move(rows);
    return table;
}

// The comma goes before each member but the first, so none is left hanging before the closing
// brace.
void appendJsonMember(std::string& out, const char* key, bool first) {
    if (!first) out += ", ";
    appendJsonString(out, key);
    out += ": ";
}

std::string jsonText(const RegisterContents& contents, const std::vector<std::size_t>& slots,
                     const std::string& path, std::size_t& warnings) {
    std::string out = "[";
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const ExportRow row = rowOf(contents.records[slots[k]], slots[k],
                                    {slotSubject(path, slots[k]), warnings}, "null");
        // The same rule for students: the line break comes before each object and the comma is
        // left out for the first, so the last one has no comma after it.
        out += k == 0 ? "\n" : ",\n";
        out += kJsonIndent;
        out += '{';
        appendJsonMember(out, kIdColumn, true);
        // Written without quotes, which makes the ID a JSON number; the average below is treated
        // likewise.
        out += row.id;
        for (std::size_t t = 0; t < std::size(kTextFields); ++t) {
            appendJsonMember(out, kTextFields[t].column, false);
            appendJsonString(out, row.texts[t]);
        }
        appendJsonMember(out, kAverageColumn, false);
        // A student without a usable average still gets the member, with a bare null, so each
        // object has the same keys.
        out += row.hasAverage ? row.average : "null";
        out += '}';
    }
    // With no students the result is "[]" on one line; otherwise the bracket closes on a line of
    // its own.
    out += slots.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace

bool isBinaryFormat(ExportFormat format) {
    return format == ExportFormat::xlsx || format == ExportFormat::ods;
}

int exportRegister(const ExportOptions& options) {
    // Tested before the register is read. An empty outputPath means standard output, and the text
    // formats may go to a terminal.
    if (options.outputPath.empty() && isBinaryFormat(options.format) && terminalIs(STDOUT_FILENO)) {
        tellUser(std::string(kProgramName) +
                 ": export: a workbook is not written to a terminal; give a FILE or redirect "
                 "standard output");
        return kExitFailure;
    }
    const RegisterContents contents = loadRegister(options.registerPath);
    if (contents.status != kRegisterOk)
        return reportRegisterFailure(options.registerPath, contents.status);
    const std::vector<std::size_t> slots =
        orderedSlots(contents, options.order, options.registerPath);
    // Shared by whichever format is built: each row is given a reference to it, and the sum
    // decides the exit status at the end.
    std::size_t warnings = 0;
    std::string text;
    if (options.format == ExportFormat::json) {
        text = jsonText(contents, slots, options.registerPath, warnings);
    } else if (options.format == ExportFormat::csv) {
        text = csvText(contents, slots, options, warnings);
    } else if (const WorkbookResult made = makeWorkbook(
                   workbookTable(exportRows(contents, slots, options.registerPath, warnings)),
                   options.format == ExportFormat::ods ? WorkbookFormat::ods : WorkbookFormat::xlsx,
                   text);
               made.outcome != WorkbookOutcome::done) {
        // The workbook is made inside the condition above, so a successful one fills text, skips
        // this branch and goes on to the common writeOutput. On failure nothing has been written
        // yet.
        return reportFailure(options.outputPath.empty() ? kStandardOutputTitle : options.outputPath,
                             made.words);
    }
    // Rows with warnings do not hold back the output: it is written in full, and the status passed
    // along tells of the problem.
    return writeOutput(options.outputPath, text, warnings == 0 ? kExitSuccess : kExitDataProblem);
}
