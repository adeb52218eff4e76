/*
 * Turns the XML events of a sheet part into rows: start opens rows and cells, text gathers a
 * cell's value, and end files the finished cell into row_ and then passes the row on. Flags
 * remember which elements are open, so text counts only inside a cell's value. The order of calls
 * is a first reading without a sink, measure for the width, handTo, then a second reading.
 * Problems with the sheet's order or size go into failure, while a bad cell only marks its row
 * broken, and that row is not handed over.
 */
#include "workbook/xlsx_sheet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "tables/csv.h"

namespace {

constexpr std::size_t kMaxColumn = 16384;  // XFD, a sheet's last column
constexpr std::size_t kMaxRow = 1048576;   // a sheet's last row
constexpr std::size_t kLetterCount = 26;
constexpr double kFirstInexactWhole = 9007199254740992.0;  // 2^53
constexpr const char* kTrue = "TRUE";
constexpr const char* kFalse = "FALSE";
constexpr const char* kSomething = "x";  // a cell of a column that is not kept, not empty

// A whole number of digits only; false for anything else.
bool parseCount(std::string_view text, std::size_t& count) {
    // from_chars stops at the first non-digit, so "7x" parses as 7 and is refused only by the
    // check that parsing reached the end. A number too large for size_t is refused through ec.
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, count);
    return !text.empty() && parsed.ec == std::errc{} && parsed.ptr == end;
}

// The column of a cell reference such as "B7"; 0 when it starts with no column letters.
std::size_t columnOf(std::string_view reference) {
    // Letters are digits from 1 to 26 in base 26: "AA5" gives 1 * 26 + 1 = 27. Returning as soon
    // as the limit is passed keeps a long run of letters from overflowing; the caller refuses that
    // value.
    std::size_t column = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z') break;
        column = column * kLetterCount + static_cast<std::size_t>(c - 'A' + 1);
        if (column > kMaxColumn) return column;
    }
    return column;
}

// A number as its stored text, except that a whole number is written with digits only (as
// 8343001, not 8343001.0 or 8.343001E6) so that it reads as an ID.
std::string numberText(const std::string& stored) {
    double number = 0;
    const char* end = stored.data() + stored.size();
    const std::from_chars_result parsed = std::from_chars(stored.data(), end, number);
    // Below 2^53 a double holds every whole number exactly, so the cast loses nothing. Negative
    // numbers, minus zero, fractions such as 17.5 and text that does not parse in full keep their
    // stored form.
    const bool whole = parsed.ec == std::errc{} && parsed.ptr == end && !std::signbit(number) &&
                       number < kFirstInexactWhole && number == std::floor(number);
    return whole ? std::to_string(static_cast<std::int64_t>(number)) : stored;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has. The casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The name of a wanted column, before its noun.
std::string_view wantedName(std::string_view wanted) {
    // Without a mark, find gives npos and substr returns the whole text.
    return wanted.substr(0, wanted.find(kColumnNounMark));
}

// The noun of a wanted column, empty when it has none.
std::string_view wantedNoun(std::string_view wanted) {
    const std::size_t mark = wanted.find(kColumnNounMark);
    return mark == std::string_view::npos ? std::string_view() : wanted.substr(mark + 1);
}

std::string tooManyCells() {
    return "the first sheet has more than " + std::to_string(kMaxXlsxCells) + " cells";
}

}  // namespace

std::string columnName(std::size_t column) {
    std::string name;
    // There is no zero digit, hence the column - 1: 28 gives 27 % 26 = 1, "B", then 27 / 26 = 1,
    // "A", so "AB". Column 0 gives an empty name.
    for (; column > 0; column = (column - 1) / kLetterCount)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % kLetterCount));
    return name;
}

std::string_view lookWords(CellLook look) {
    switch (look) {
        case CellLook::date:
            return "a date";
        case CellLook::time:
            return "a time";
        case CellLook::percentage:
            return "a percentage";
        case CellLook::number:
            break;
    }
    return "a number";
}

std::string_view SharedStrings::operator[](std::size_t k) const {
    // A string begins where the one before it ends: with ends 3, 3, 8, string 1 is empty and
    // string 2 is bytes 3 to 7. k must be below size(), and the view lasts only while texts is
    // unchanged.
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::string_view(texts).substr(begin, ends[k] - begin);
}

void SheetReader::handTo(SheetSink& sink, std::size_t width) {
    sink_ = &sink;
    handWidth_ = width;
    haveHeader_ = false;
    keptColumns_.clear();
    // The totals start again from zero, or the second reading would count on top of the first and
    // could pass the limits. Clearing row_ puts its line back to 0, so that row 1 is in order
    // again.
    rows_ = width_ = cells_ = textBytes_ = 0;
    row_ = {};
}

bool SheetReader::measure(std::size_t& width) {
    // Dividing avoids an overflowing product: at 16384 columns, 64 rows fit and 65 do not. A sheet
    // without values has width 0, which must not be divided by, and passes.
    if (width_ != 0 && rows_ > kMaxXlsxCells / width_) {
        failure = tooManyCells();
        return false;
    }
    width = width_;
    return true;
}

void SheetReader::start(std::string_view name, const XML_Char** attributes) {
    if (name == "sheetData") inSheetData_ = true;
    if (name == "row" && inSheetData_) startRow(attribute(attributes, "r"));
    if (name == "c" && inRow_)
        startCell(attribute(attributes, "r"), attribute(attributes, "t"),
                  attribute(attributes, "s"));
    // hasValue_ is set when the element opens, so an empty value still counts as a value.
    if (name == "v" && inCell_) inValue_ = hasValue_ = true;
    if (name == "f" && inCell_) hasFormula_ = true;
    if (name == "is" && inCell_) inInline_ = hasValue_ = true;
    // Phonetic runs hold their own t elements, whose text is a reading aid and must not be joined
    // to the cell's text.
    if (name == "rPh") ++phoneticDepth_;
    if (name == "t") inText_ = true;
}

void SheetReader::end(std::string_view name) {
    if (name == "v") inValue_ = false;
    if (name == "is") inInline_ = false;
    if (name == "rPh" && phoneticDepth_ > 0) --phoneticDepth_;
    if (name == "t") inText_ = false;
    if (name == "c" && inCell_) endCell();
    if (name == "row" && inRow_) endRow();
    if (name == "sheetData") inSheetData_ = false;
}

void SheetReader::text(std::string_view text) {
    // Expat may deliver one run of text in several calls, so the pieces are appended.
    if (inValue_ || (inInline_ && inText_ && phoneticDepth_ == 0)) value_ += text;
}

void SheetReader::startRow(const XML_Char* number) {
    if (inRow_) {
        failure = "row " + std::to_string(row_.line) + " holds another row inside it";
        return;
    }
    // A row without a number follows the last one. row_.line outlives endRow for this, and for
    // refusing repeated or backward numbers below.
    std::size_t line = row_.line + 1;
    if (number != nullptr && !parseCount(number, line)) line = 0;
    if (line <= row_.line || line > kMaxRow) {
        failure = "row " + std::to_string(line) + " is out of order or past the last row";
        return;
    }
    row_ = CsvRecord{line, {}};
    rowBroken_ = false;
    inRow_ = true;
    column_ = 0;
}

void SheetReader::startCell(const XML_Char* reference, const XML_Char* type,
                            const XML_Char* style) {
    const std::size_t column = reference == nullptr ? column_ + 1 : columnOf(reference);
    // This case is handled first so that the next check, which puts reference into its message, is
    // never reached with a null one.
    if (reference == nullptr && column > kMaxColumn) {
        failure = "row " + std::to_string(row_.line) + " has more than " +
                  std::to_string(kMaxColumn) + " columns";
        return;
    }
    if (column <= column_ || column > kMaxColumn) {
        failure = "cell " + std::string(reference) + " of row " + std::to_string(row_.line) +
                  " is out of order or not a cell name";
        return;
    }
    column_ = column;
    type_ = type == nullptr ? std::string() : std::string(type);
    std::size_t styleIndex = 0;
    look_ = style != nullptr && parseCount(style, styleIndex) && styleIndex < looks_.size()
                ? looks_[styleIndex]
                : CellLook::number;
    if (type_ == "d") look_ = CellLook::date;  // a date stored as its ISO text
    value_.clear();
    hasValue_ = hasFormula_ = false;
    inCell_ = true;
}

bool SheetReader::kept(std::size_t column) const {
    // Until the header is read every cell is kept, since its full text is needed to match names.
    // Columns beyond the header's last cell are not kept when names are wanted.
    return !haveHeader_ || wanted_.empty() ||
           (column <= keptColumns_.size() && keptColumns_[column - 1]);
}

void SheetReader::endCell() {
    inCell_ = false;
    // A cell without a value, such as one that only carries a style, neither widens the row nor
    // counts.
    if (!hasValue_) {
        if (hasFormula_ && haveHeader_ && kept(column_))
            rowError("cell " + cellName() + " holds a formula with no value");
        return;
    }
    // Skipped columns count too: with two fields so far, a value in column 5 adds 3. The limit is
    // checked before the resize, so a far column cannot grow the row past it.
    cells_ += column_ - row_.fields.size();
    if (cells_ > kMaxXlsxCells) {
        failure = tooManyCells();
        return;
    }
    if (!looksRight()) return;
    row_.fields.resize(column_);
    std::string text = cellText(kept(column_));
    textBytes_ += text.size();
    if (textBytes_ > kMaxXlsxTextBytes) {
        failure = "the first sheet holds more than " + std::to_string(kMaxXlsxTextBytes >> 20) +
                  " MiB of text";
        return;
    }
    row_.fields[column_ - 1] = std::move(text);
    width_ = std::max(width_, column_);
}

void SheetReader::endRow() {
    inRow_ = false;
    if (!row_.fields.empty() && !rowBroken_) {
        if (!haveHeader_) keepHeader();
        ++rows_;
        if (sink_ != nullptr) {
            // Short rows are padded with empty fields to the common width.
            row_.fields.resize(handWidth_);
            sink_->row(row_);
        }
    }
    row_.fields.clear();
}

void SheetReader::keepHeader() {
    haveHeader_ = true;
    for (const std::string& cell : row_.fields) {
        const auto named = std::find_if(wanted_.begin(), wanted_.end(), [&](const std::string& w) {
            return sameIgnoringCase(withoutOuterBlanks(cell), wantedName(w));
        });
        // Both lists get one entry for each header cell, matched or not, so that column n is found
        // at n - 1.
        keptColumns_.push_back(named != wanted_.end());
        nouns_.emplace_back(named != wanted_.end() ? wantedNoun(*named) : std::string_view());
    }
}

// False, with the cell refused, when a number cell of a column of numbers looks like something
// else. Text cells are left to the checks of their column.
bool SheetReader::looksRight() {
    // A "d" cell counts as a number here because startCell gave it the look of a date.
    const bool number = type_.empty() || type_ == "n" || type_ == "d";
    if (!haveHeader_ || !number || look_ == CellLook::number || column_ > nouns_.size() ||
        nouns_[column_ - 1].empty())
        return true;
    rowBroken_ = true;
    const std::string what = std::string(lookWords(look_)) + ", not " + nouns_[column_ - 1];
    if (sink_ != nullptr) sink_->cellError({row_.line, what}, cellName());
    return false;
}

std::string SheetReader::cellText(bool keep) {
    // Shared strings come first because value_ is then an index, and only the lookup tells whether
    // the text is empty.
    if (type_ == "s") return sharedString(keep);
    if (!keep) return value_.empty() && type_ != "b" ? std::string() : kSomething;
    if (type_ == "b") return value_ == "1" ? kTrue : kFalse;
    if (type_.empty() || type_ == "n") return numberText(value_);
    return value_;  // inline strings, a formula's text, an error such as #N/A, a date
}

std::string SheetReader::sharedString(bool keep) {
    std::size_t index = 0;
    if (parseCount(value_, index) && index < shared_.size()) {
        const std::string_view text = shared_[index];
        return keep ? std::string(text) : text.empty() ? std::string() : kSomething;
    }
    rowError("cell " + cellName() + " names shared string " + value_ +
             ", which the workbook does not have");
    return {};
}

void SheetReader::rowError(const std::string& what) {
    rowBroken_ = true;
    // The row is marked broken in both readings, so both leave out the same rows, but the error is
    // reported only when there is a sink.
    if (sink_ != nullptr) sink_->error({row_.line, what});
}

std::string SheetReader::cellName() const {
    // Built from the tracked position, so it also works for a cell that has no reference of its
    // own.
    return columnName(column_) + std::to_string(row_.line);
}
