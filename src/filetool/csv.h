// Comma-separated values as RFC 4180 has them: fields separated by commas, records ended by CRLF
// (a bare LF is read as well), a field in double quotes when it holds a comma, a quote or a line
// end, a quote inside one written twice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kCsvLineEnd = "\r\n";
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct CsvRecord {
    std::size_t line = 0;  // the line on which the record starts, counting from 1
    std::vector<std::string> fields;
};

struct CsvError {
    std::size_t line = 0;
    std::string what;
};

struct CsvDocument {
    std::vector<CsvRecord> records;  // the well-formed records, blank lines left out
    std::vector<CsvError> errors;    // one for each record that is not well-formed
};

// Reads the whole text; a UTF-8 byte order mark at its start is skipped.
CsvDocument parseCsv(std::string_view text);

// Appends one field, in quotes when it needs them.
void appendCsvField(std::string& out, std::string_view field);

// Appends the fields as one record, separated by commas and ended by CRLF.
void appendCsvRecord(std::string& out, const std::vector<std::string>& fields);
