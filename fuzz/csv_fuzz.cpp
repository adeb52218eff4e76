// Fuzz target: arbitrary bytes as a CSV file. The text read whole and read in two pieces (cut at
// a point the input picks) give the same records, faults and lines; every record read, written
// again with the same separator, reads back as the same fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tables/csv.h"

namespace {

bool sameDocument(const CsvDocument& a, const CsvDocument& b) {
    if (a.records.size() != b.records.size() || a.errors.size() != b.errors.size()) return false;
    for (std::size_t k = 0; k < a.records.size(); ++k) {
        if (a.records[k].line != b.records[k].line || a.records[k].fields != b.records[k].fields)
            return false;
    }
    for (std::size_t k = 0; k < a.errors.size(); ++k) {
        if (a.errors[k].line != b.errors[k].line || a.errors[k].what != b.errors[k].what)
            return false;
    }
    return true;
}

[[noreturn]] void fault(const char* what) {
    (void)std::fprintf(stderr, "csv: %s\n", what);
    std::abort();
}

CsvDocument inTwoPieces(std::string_view text, char separator, std::size_t cut) {
    CsvPiece first = parseCsvPiece(text.substr(0, cut), separator, 1, false);
    if (first.consumed > cut) fault("a piece consumed more than it was given");
    const CsvPiece rest =
        parseCsvPiece(text.substr(first.consumed), separator, first.nextLine, true);
    CsvDocument document = std::move(first.document);
    document.records.insert(document.records.end(), rest.document.records.begin(),
                            rest.document.records.end());
    document.errors.insert(document.errors.end(), rest.document.errors.begin(),
                           rest.document.errors.end());
    return document;
}

void checkRewritten(const CsvRecord& record, char separator) {
    // A record of one empty field is a blank line, which no reader keeps.
    if (record.fields.size() == 1 && record.fields[0].empty()) return;
    std::string written;
    appendCsvRecord(written, record.fields, separator);
    const CsvDocument again = parseCsvPiece(written, separator, 1, true).document;
    if (again.records.size() != 1 || !again.errors.empty() ||
        again.records[0].fields != record.fields)
        fault("a record written again reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const char separator = detectSeparator(text);
    const CsvDocument whole = parseCsvPiece(text, separator, 1, true).document;
    const std::size_t cut = size == 0 ? 0 : data[0] * size / 256;
    if (!sameDocument(whole, inTwoPieces(text, separator, cut)))
        fault("two pieces read otherwise than the whole");
    for (const CsvRecord& record : whole.records)
        checkRewritten(record, separator);
    return 0;
}
