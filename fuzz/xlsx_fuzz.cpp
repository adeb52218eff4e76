// Fuzz target: arbitrary bytes as an xlsx workbook for the workbook helper's reader. The seeds
// store their parts without compression, so that changed bytes reach the XML parser before the
// archive's checksum refuses them. Afterwards the reader must have refused the workbook in words
// with no records, or given records in ascending rows, all of one width and within the cell limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "filetool/xlsx_read.h"

namespace {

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
    return nullptr;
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
