/*
 * Reads and writes comma-separated text held whole in memory. parseCsv moves one Cursor through
 * the text and calls readRecord for each line that is not blank; that reads field by field with
 * readQuoted or readPlain, both of which leave the cursor just after what they took. Faults are
 * added to the document with their line, and reading goes on where it can. The append functions do
 * the reverse and quote a field when it needs it.
 */
#include "filetool/csv.h"

namespace {

constexpr char kSeparator = ',';
constexpr char kQuote = '"';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr std::string_view kNeedsQuotes = ",\"\r\n";

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t line = 1;

    bool atEnd() const { return pos >= text.size(); }
    // A carriage return counts only together with the line feed after it; alone it is part of the
    // field.
    bool atLineEnd() const {
        if (atEnd()) return false;
        if (text[pos] == kLineFeed) return true;
        return text[pos] == kCarriageReturn && pos + 1 < text.size() && text[pos + 1] == kLineFeed;
    }
    bool atFieldEnd() const { return atEnd() || text[pos] == kSeparator || atLineEnd(); }
    // Call only when atLineEnd is true: the step of 2 relies on the line feed being there.
    void skipLineEnd() {
        pos += text[pos] == kCarriageReturn ? 2 : 1;
        ++line;
    }
};

void readPlain(Cursor& cursor, std::string& field) {
    while (!cursor.atFieldEnd())
        field += cursor.text[cursor.pos++];
}

// Reads a field from its opening quote to its closing one; false when the text ends first.
bool readQuoted(Cursor& cursor, std::string& field) {
    ++cursor.pos;
    while (!cursor.atEnd()) {
        const char byte = cursor.text[cursor.pos++];
        if (byte == kQuote) {
            // A quote followed by another stands for one quote in the field: "a""b" in quotes
            // gives a"b. Any other follower, or the end of the text, closes the field.
            if (cursor.atEnd() || cursor.text[cursor.pos] != kQuote) return true;
            ++cursor.pos;
        } else if (byte == kLineFeed) {
            ++cursor.line;
        }
        field += byte;
    }
    return false;
}

// Reads one record and its line end. A record with a fault is reported and not kept.
void readRecord(Cursor& cursor, CsvDocument& document) {
    CsvRecord record{cursor.line, {}};
    bool wellFormed = true;
    for (;;) {
        std::string field;
        if (!cursor.atEnd() && cursor.text[cursor.pos] == kQuote) {
            // Kept because an unclosed quote runs to the end of the text, far from the line worth
            // reporting.
            const std::size_t quoteLine = cursor.line;
            if (!readQuoted(cursor, field)) {
                document.errors.push_back({quoteLine, "quoted text not closed"});
                return;
            }
            if (!cursor.atFieldEnd()) {
                document.errors.push_back({cursor.line, "text after a closing quote"});
                wellFormed = false;
                // Reads on to the field's end so that the cursor stands on a separator or line
                // end, as the code below expects.
                readPlain(cursor, field);
            }
        } else {
            readPlain(cursor, field);
        }
        record.fields.push_back(std::move(field));
        if (cursor.atEnd()) break;
        if (cursor.text[cursor.pos] != kSeparator) {
            cursor.skipLineEnd();
            break;
        }
        // Goes round again even at the end of the text, so "a," gives two fields, the second
        // empty.
        ++cursor.pos;
    }
    if (wellFormed) document.records.push_back(std::move(record));
}

}  // namespace

CsvDocument parseCsv(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    CsvDocument document;
    Cursor cursor{text};
    while (!cursor.atEnd()) {
        if (cursor.atLineEnd()) {
            cursor.skipLineEnd();
        } else {
            readRecord(cursor, document);
        }
    }
    return document;
}

void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(kNeedsQuotes) == std::string_view::npos) {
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

void appendCsvRecord(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) out += kSeparator;
        appendCsvField(out, fields[k]);
    }
    out += kCsvLineEnd;
}
