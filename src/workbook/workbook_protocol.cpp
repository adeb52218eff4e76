/*
 * Turns sheet rows, row errors and tables into CSV text and back, so that two processes can pass
 * them over pipes. The append functions write a sheet record by record; SheetReceiver gathers the
 * arriving pieces, parses the records that are whole and passes them to its sink. take() is called
 * for each piece and finish() after the last, and rows already handed over count as a whole sheet
 * only if finish() returns true.
 */
#include "workbook/workbook_protocol.h"

#include <charconv>
#include <cstddef>
#include <utility>

namespace {

// No decimal number starts with this, so the first field tells the two apart: "7" is row 7, "!7"
// an error in row 7.
constexpr char kRowErrorMark = '!';
constexpr std::string_view kEndMark = "end";
constexpr std::string_view kNumberKind = "number";
constexpr std::string_view kTextKind = "text";
constexpr std::size_t kTableHeadRecords = 2;  // the kinds, the widths

// A whole decimal number of digits only, as the helper writes one; false for anything else.
bool parseWhole(std::string_view text, std::size_t& number) {
    // from_chars stops at the first character that is no digit, so "12a" leaves ptr short of end;
    // "-1" fails because the type is unsigned, and a number too large sets ec.
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, number);
    return !text.empty() && parsed.ec == std::errc{} && parsed.ptr == end;
}

// One record of the read mode's output handed to the sink; false when it is none.
bool takeSheetRecord(CsvRecord& record, SheetSink& sink) {
    std::string_view first = record.fields.front();
    const bool rowError = first.starts_with(kRowErrorMark);
    if (rowError) first.remove_prefix(1);
    std::size_t row = 0;
    if (!parseWhole(first, row)) return false;
    if (rowError) {
        // The field count picks the kind of error: "!7", "Score", "a date" is a refused cell,
        // "!7", "bad row" an error of the whole row.
        if (record.fields.size() == 3) {
            sink.cellError({row, std::move(record.fields[2])}, record.fields[1]);
            return true;
        }
        if (record.fields.size() != 2) return false;
        sink.error({row, std::move(record.fields[1])});
        return true;
    }
    // `first` views the field erased here, so the row number has to be parsed before this.
    record.fields.erase(record.fields.begin());
    sink.row({row, std::move(record.fields)});
    return true;
}

// Pairs the two records field by field: "number" with "12" gives a number column 12 wide. Columns
// are appended as they pass, so a false result can leave some behind.
bool columnsOf(const CsvRecord& kinds, const CsvRecord& widths, std::vector<XlsxColumn>& columns) {
    if (kinds.fields.size() != widths.fields.size()) return false;
    for (std::size_t k = 0; k < kinds.fields.size(); ++k) {
        const std::string& kind = kinds.fields[k];
        XlsxColumn column;
        if (kind != kNumberKind && kind != kTextKind) return false;
        column.kind = kind == kNumberKind ? XlsxKind::number : XlsxKind::text;
        if (!parseWhole(widths.fields[k], column.width)) return false;
        columns.push_back(column);
    }
    return true;
}

}  // namespace

void appendSheetRow(std::string& out, const CsvRecord& record) {
    std::vector<std::string> fields;
    fields.reserve(record.fields.size() + 1);
    fields.push_back(std::to_string(record.line));
    fields.insert(fields.end(), record.fields.begin(), record.fields.end());
    appendCsvRecord(out, fields);
}

void appendSheetError(std::string& out, const CsvError& error) {
    appendCsvRecord(out, {kRowErrorMark + std::to_string(error.line), error.what});
}

void appendCellError(std::string& out, const CsvError& error, const std::string& cell) {
    appendCsvRecord(out, {kRowErrorMark + std::to_string(error.line), cell, error.what});
}

void appendSheetEnd(std::string& out) { appendCsvRecord(out, {std::string(kEndMark)}); }

std::string sheetText(const CsvDocument& document) {
    std::string out;
    for (const CsvError& error : document.errors)
        appendSheetError(out, error);
    for (const CsvRecord& record : document.records)
        appendSheetRow(out, record);
    appendSheetEnd(out);
    return out;
}

void SheetReceiver::takeRecords(bool textEnds) {
    CsvPiece piece = parseCsvPiece(pending_, kCommaSeparator, nextLine_, textEnds);
    // A record cut off by the end of a piece stays in pending_ until its rest arrives.
    pending_.erase(0, piece.consumed);
    nextLine_ = piece.nextLine;
    if (!piece.document.errors.empty()) broken_ = true;
    for (CsvRecord& record : piece.document.records) {
        // After a parse error or a bad record nothing more reaches the sink, and a record
        // following the end mark breaks the output too.
        if (broken_ || ended_) {
            broken_ = true;
            return;
        }
        if (record.fields.size() == 1 && record.fields.front() == kEndMark) {
            ended_ = true;
        } else if (!takeSheetRecord(record, sink_)) {
            broken_ = true;
        }
    }
}

void SheetReceiver::take(std::string_view piece) {
    if (broken_) return;
    pending_ += piece;
    takeRecords(false);
}

bool SheetReceiver::finish() {
    // A last record without its line end may still be waiting; textEnds lets the parser take it as
    // complete.
    if (!broken_ && !pending_.empty()) takeRecords(true);
    return ended_ && !broken_ && pending_.empty();
}

bool sheetOfText(std::string_view text, CsvDocument& document) {
    DocumentSink sink;
    SheetReceiver receiver(sink);
    receiver.take(text);
    if (!receiver.finish()) return false;
    document = std::move(sink.document);
    return true;
}

std::string tableText(const WorkbookTable& table) {
    std::vector<std::string> kinds;
    std::vector<std::string> widths;
    for (const XlsxColumn& column : table.columns) {
        kinds.emplace_back(column.kind == XlsxKind::number ? kNumberKind : kTextKind);
        widths.push_back(std::to_string(column.width));
    }
    std::string out;
    appendCsvRecord(out, kinds);
    appendCsvRecord(out, widths);
    for (const std::vector<std::string>& row : table.rows)
        appendCsvRecord(out, row);
    return out;
}

bool tableOfText(std::string_view text, WorkbookTable& table) {
    CsvDocument parsed = parseCsv(text);
    // The record count is tested before the two head records are indexed; a table with no rows
    // after them is accepted.
    if (!parsed.errors.empty() || parsed.records.size() < kTableHeadRecords ||
        !columnsOf(parsed.records[0], parsed.records[1], table.columns))
        return false;
    for (std::size_t k = kTableHeadRecords; k < parsed.records.size(); ++k)
        table.rows.push_back(std::move(parsed.records[k].fields));
    return true;
}
