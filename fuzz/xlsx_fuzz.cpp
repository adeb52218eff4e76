// Fuzz target: arbitrary bytes as an xlsx workbook for the workbook helper's reader. The seeds
// store their parts without compression, so that changed bytes reach the XML parser before the
// archive's checksum refuses them. Afterwards the reader must have refused the workbook in words
// with no records, or given records in ascending rows, all of one width and within the cell limit,
// that arrive whole when sent to studentdb-file as the helper sends them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "workbook/workbook_protocol.h"
#include "workbook/xlsx_read.h"

namespace {

// True when the sheet, sent as the helper sends it, arrives with the same records and errors.
bool sentWhole(const CsvDocument& document) {
    CsvDocument arrived;
    if (!sheetOfText(sheetText(document), arrived)) return false;
    if (arrived.records.size() != document.records.size() ||
        arrived.errors.size() != document.errors.size())
        return false;
    for (std::size_t k = 0; k < document.records.size(); ++k) {
        if (arrived.records[k].line != document.records[k].line ||
            arrived.records[k].fields != document.records[k].fields)
            return false;
    }
    for (std::size_t k = 0; k < document.errors.size(); ++k) {
        if (arrived.errors[k].line != document.errors[k].line ||
            arrived.errors[k].what != document.errors[k].what)
            return false;
    }
    return true;
}

// What the sheet breaks of the reader's promises; null when nothing.
const char* faultOf(const XlsxSheet& sheet) {
    const CsvDocument& document = sheet.document;
    if (!sheet.failure.empty())
        return document.records.empty() && document.errors.empty() ? nullptr
                                                                   : "records beside a failure";
    const std::size_t width = document.records.empty() ? 0 : document.records[0].fields.size();
    if (width * document.records.size() > kMaxXlsxCells) return "more cells than the limit";
    std::size_t line = 0;
    for (const CsvRecord& record : document.records) {
        if (record.fields.size() != width) return "records of different widths";
        if (record.line <= line) return "rows not in ascending order";
        line = record.line;
    }
    return sentWhole(document) ? nullptr : "the sheet does not arrive whole through the pipe";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const char* fault = faultOf(readXlsxSheet(bytes)); fault != nullptr) {
        (void)std::fprintf(stderr, "workbook read: %s\n", fault);
        std::abort();
    }
    return 0;
}
