/*
 * Reads separated text into records and writes fields back out in the same form. Parsing moves one
 * cursor over the text: the piece parser skips blank lines, hands each other line to the record
 * reader, which takes quoted or plain fields in turn, and files the result as a record or an
 * error. The text may come in pieces, since a record cut off by a piece's end is given back
 * unread. The formula guard is separate from quoting: the field writer does not apply it.
 */
#include "tables/csv.h"

#include <array>
#include <optional>

namespace {

constexpr char kQuote = '"';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
// Used as a set of two bytes, not as a sequence.
constexpr std::string_view kLineEndBytes = "\r\n";
// The separators a header line is looked at for, in the order a tie is settled.
constexpr std::array<char, 3> kSeparators = {kCommaSeparator, kSemicolonSeparator, kTabSeparator};

// A place in the text with its line number; whatever moves pos over a line feed must also raise
// line, or later errors name the wrong line.
struct Cursor {
    std::string_view text;
    char separator;
    std::size_t pos = 0;
    std::size_t line = 1;

    bool atEnd() const { return pos >= text.size(); }
    bool atLineEnd() const {
        if (atEnd()) return false;
        if (text[pos] == kLineFeed) return true;
        // A carriage return without a line feed after it is ordinary field text.
        return text[pos] == kCarriageReturn && pos + 1 < text.size() && text[pos + 1] == kLineFeed;
    }
    bool atFieldEnd() const { return atEnd() || text[pos] == separator || atLineEnd(); }
    void skipLineEnd() {
        // Call this only when atLineEnd() holds: it reads text[pos] unchecked and takes any byte
        // but a carriage return as a one-byte line end.
        pos += text[pos] == kCarriageReturn ? 2 : 1;
        ++line;
    }
};

void readPlain(Cursor& cursor, std::string& field) {
    const std::size_t start = cursor.pos;
    while (!cursor.atFieldEnd())
        ++cursor.pos;
    field.append(cursor.text.substr(start, cursor.pos - start));
}

// Reads a field from its opening quote to its closing one; false when the text ends first.
bool readQuoted(Cursor& cursor, std::string& field) {
    ++cursor.pos;
    while (!cursor.atEnd()) {
        const char byte = cursor.text[cursor.pos++];
        if (byte == kQuote) {
            // A quote followed by another stands for one quote, so "a""b" reads as a"b; followed
            // by anything else, or by the end, it closes the field.
            if (cursor.atEnd() || cursor.text[cursor.pos] != kQuote) return true;
            ++cursor.pos;
        } else if (byte == kLineFeed) {
            ++cursor.line;
        }
        field += byte;
    }
    return false;
}

// One record as read: kept only when it is well-formed, and only once it is known to be whole.
struct RecordRead {
    CsvRecord record;
    std::optional<CsvError> error;
    bool reachedEnd = false;  // the text ended inside it, or right after its last field
};

// Reads one record and its line end.
RecordRead readRecord(Cursor& cursor) {
    // The record carries the line it starts on, even when quoted line feeds spread it over
    // several.
    RecordRead read{{cursor.line, {}}, std::nullopt, false};
    for (;;) {
        std::string field;
        if (!cursor.atEnd() && cursor.text[cursor.pos] == kQuote) {
            const std::size_t quoteLine = cursor.line;
            if (!readQuoted(cursor, field)) {
                read.error = CsvError{quoteLine, "quoted text not closed"};
                read.reachedEnd = true;
                return read;
            }
            if (!cursor.atFieldEnd()) {
                if (!read.error) read.error = CsvError{cursor.line, "text after a closing quote"};
                // Reading on to the field's end lets the following fields and records be read from
                // the right place; the first error of the record is the one kept.
                readPlain(cursor, field);
            }
        } else {
            readPlain(cursor, field);
        }
        read.record.fields.push_back(std::move(field));
        if (cursor.atEnd()) {
            read.reachedEnd = true;
            return read;
        }
        // The field stopped neither at the end nor at a separator, so the cursor is at a line end,
        // as skipLineEnd needs.
        if (cursor.text[cursor.pos] != cursor.separator) {
            cursor.skipLineEnd();
            return read;
        }
        // Another field follows even if no text does: "a," gives "a" and an empty field.
        ++cursor.pos;
    }
}

// The first line that is not blank, up to its first line end outside quotes.
std::string_view headerLine(std::string_view text) {
    const std::size_t start = text.find_first_not_of(kLineEndBytes);
    if (start == std::string_view::npos) return {};
    bool quoted = false;
    std::size_t end = start;
    for (; end < text.size(); ++end) {
        // A doubled quote flips this twice, so it leaves the state unchanged.
        if (text[end] == kQuote) quoted = !quoted;
        if (!quoted && (text[end] == kLineFeed || text[end] == kCarriageReturn)) break;
    }
    return text.substr(start, end - start);
}

}  // namespace

char detectSeparator(std::string_view text) {
    std::array<std::size_t, kSeparators.size()> counts{};
    bool quoted = false;
    for (const char byte : headerLine(text)) {
        if (byte == kQuote) quoted = !quoted;
        for (std::size_t k = 0; k < kSeparators.size(); ++k) {
            if (!quoted && byte == kSeparators[k]) ++counts[k];
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < kSeparators.size(); ++k) {
        // Strictly greater, so a tie keeps the earlier separator, and a header with none gives the
        // first.
        if (counts[k] > counts[best]) best = k;
    }
    return kSeparators[best];
}

// Given "a,b\nc" with textEnds false, this returns the first record, consumed 4 and nextLine one
// past firstLine; the caller passes "c" again with the text that follows.
CsvPiece parseCsvPiece(std::string_view text, char separator, std::size_t firstLine,
                       bool textEnds) {
    CsvPiece piece;
    Cursor cursor{text, separator, 0, firstLine};
    while (!cursor.atEnd()) {
        if (cursor.atLineEnd()) {
            cursor.skipLineEnd();
        } else {
            const std::size_t start = cursor.pos;
            const std::size_t startLine = cursor.line;
            RecordRead read = readRecord(cursor);
            // More text could still lengthen the last field, complete a doubled quote or pair a
            // final carriage return with its line feed, so the record waits.
            if (read.reachedEnd && !textEnds) {
                cursor.pos = start;
                cursor.line = startLine;
                break;
            }
            if (read.error) {
                piece.document.errors.push_back(std::move(*read.error));
            } else {
                piece.document.records.push_back(std::move(read.record));
            }
        }
    }
    piece.consumed = cursor.pos;
    piece.nextLine = cursor.line;
    return piece;
}

CsvDocument parseCsv(std::string_view text) {
    // Left in, the mark would join the first field and hide its opening quote.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return parseCsvPiece(text, detectSeparator(text), 1, true).document;
}

namespace {

// The first characters that make a spreadsheet read a text as a formula.
bool startsFormula(char first) {
    return first == '=' || first == '+' || first == '-' || first == '@' || first == kTabSeparator ||
           first == kCarriageReturn;
}

// Whether the text, after its leading apostrophes, starts with a character of a formula.
bool startsLikeFormula(std::string_view text) {
    if (text.empty()) return false;
    if (text[0] != kFormulaGuard) return startsFormula(text[0]);
    // Looking past existing apostrophes keeps the guard reversible: "'=1" is written as "''=1" and
    // loses just one when read back, while "'abc" is left alone both ways.
    const std::size_t first = text.find_first_not_of(kFormulaGuard);
    return first != std::string_view::npos && startsFormula(text[first]);
}
}  // namespace

void guardFromFormula(std::string& text) {
    if (startsLikeFormula(text)) text.insert(text.begin(), kFormulaGuard);
}

std::string_view unguardedFromFormula(std::string_view field) {
    if (field.empty() || field[0] != kFormulaGuard || !startsLikeFormula(field)) return field;
    return field.substr(1);
}

void appendCsvField(std::string& out, std::string_view field, char separator) {
    // Depends on the separator in use: a comma in a field needs no quotes when semicolons
    // separate.
    const char needsQuotes[] = {separator, kQuote, kCarriageReturn, kLineFeed};
    if (field.find_first_of(std::string_view(needsQuotes, std::size(needsQuotes))) ==
        std::string_view::npos) {
        out += field;
        return;
    }
    out += kQuote;
    for (const char byte : field) {
        if (byte == kQuote) out += kQuote;
        out += byte;
    }
    out += kQuote;
}

void appendCsvRecord(std::string& out, const std::vector<std::string>& fields, char separator) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) out += separator;
        appendCsvField(out, fields[k], separator);
    }
    out += kCsvLineEnd;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, empty when the text is all blanks; line ends are
// not trimmed.
std::string_view withoutOuterBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
