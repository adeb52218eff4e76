// Comma-separated values as RFC 4180 has them: fields separated by commas, records ended by CRLF
// (a bare LF is read as well), a field in double quotes when it holds a comma, a quote or a line
// end, a quote inside one written twice. Spreadsheets in many locales separate the fields by
// semicolons or tabs instead; the reading and writing take the separator as a parameter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kCsvLineEnd = "\r\n";
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr char kCommaSeparator = ',';
inline constexpr char kSemicolonSeparator = ';';
inline constexpr char kTabSeparator = '\t';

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

// The separator of the first line that is not blank: whichever of comma, semicolon and tab it
// holds most often outside quotes (comma on a tie, and when it holds none).
char detectSeparator(std::string_view text);

// What parseCsvPiece read from the front of a text that may go on.
struct CsvPiece {
    CsvDocument document;
    std::size_t consumed = 0;  // bytes read: the whole records and the blank lines among them
    std::size_t nextLine = 1;  // the line at which the unread rest starts
};

// Reads the records of text, the first of them starting on firstLine. When textEnds is false,
// the text may go on: a record that reaches its end (it may have more fields or lines to come)
// is left unread, and so is a lone carriage return at the end.
CsvPiece parseCsvPiece(std::string_view text, char separator, std::size_t firstLine, bool textEnds);

// Reads the whole text, fields separated by the separator of detectSeparator; a UTF-8 byte order
// mark at its start is skipped.
CsvDocument parseCsv(std::string_view text);

// A spreadsheet takes a text that starts with '=', '+', '-', '@', a tab or a carriage return for a
// formula. Such a text is written after an apostrophe, which spreadsheets read as "this is text",
// and the apostrophe is taken off again when the CSV is read back. So that every text comes back
// as it was, a text made of apostrophes before such a character gets one apostrophe more as well.
inline constexpr char kFormulaGuard = '\'';
void guardFromFormula(std::string& text);
// The text as it was before guardedFromFormula.
std::string_view unguardedFromFormula(std::string_view field);

// Appends one field, in quotes when it holds the separator, a quote or a line end.
void appendCsvField(std::string& out, std::string_view field, char separator = kCommaSeparator);

// Appends the fields as one record, separated by separator and ended by CRLF.
void appendCsvRecord(std::string& out, const std::vector<std::string>& fields,
                     char separator = kCommaSeparator);

// A blank, as a spreadsheet's cell shows it: a space or a tab.
bool isBlank(char c);

// The text without the blanks at its start and end, as a spreadsheet shows a cell (a CSV's field,
// a workbook's cell, a header's name).
std::string_view withoutOuterBlanks(std::string_view text);
