/*
 * Draws a stream of terminal output onto a grid of text cells that can be read back as text. Bytes
 * are split into control bytes, escape sequences and UTF-8 characters; sequences move the cursor
 * or blank the grid, and characters are written at the cursor, which then advances. Cursor
 * positions count from 1 and vector indexes from 0, so accesses subtract one. A pending wrap, kept
 * between calls, records that the last column was just filled, so the line breaks only when
 * another character arrives.
 */
#include "vt_screen.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The length of the UTF-8 sequence that starts with this byte, and the bits it gives the code.
std::pair<std::size_t, char32_t> leadOf(unsigned char byte) {
    // For example, 0xE2 gives length 3 and the bits 0x02; the continuation bytes add the rest in
    // put.
    if (byte < 0x80) return {1, byte};
    if ((byte & 0xE0) == 0xC0) return {2, byte & 0x1Fu};
    if ((byte & 0xF0) == 0xE0) return {3, byte & 0x0Fu};
    if ((byte & 0xF8) == 0xF0) return {4, byte & 0x07u};
    throw std::invalid_argument("a byte that starts no UTF-8 character");
}

bool inRange(char32_t code, char32_t first, char32_t last) { return code >= first && code <= last; }

// The numbers of a sequence's parameters, `fallback` for each one left out.
std::vector<int> numbersOf(std::string_view parameters, int fallback) {
    // The result is never empty, so callers may read its first element: "" gives one fallback, and
    // "3;" gives 3 and the fallback.
    std::vector<int> numbers;
    std::size_t from = 0;
    while (true) {
        // With no further ';', find returns npos, which min turns into the end of the text.
        const std::size_t end = std::min(parameters.find(';', from), parameters.size());
        const std::string_view one = parameters.substr(from, end - from);
        numbers.push_back(one.empty() ? fallback : std::stoi(std::string(one)));
        if (end == parameters.size()) return numbers;
        from = end + 1;
    }
}

}  // namespace

std::string screenText(int rows, const std::vector<std::pair<int, std::string>>& shown) {
    std::vector<std::string> lines(static_cast<std::size_t>(rows));
    // A row outside 1 to `rows` makes at() throw; a later text for the same row replaces the
    // earlier one.
    for (const auto& [row, text] : shown)
        lines.at(static_cast<std::size_t>(row - 1)) = text;
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

VtScreen::VtScreen(int columns, int rows, char fill, VtWidths widths)
    : columns_(columns),
      rows_(rows),
      widths_(widths),
      cells_(static_cast<std::size_t>(rows),
             Row(static_cast<std::size_t>(columns), std::string(1, fill))) {}

void VtScreen::apply(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0x1B) {
            // No partial input is carried over between calls, so a sequence or character must
            // arrive whole in one call.
            if (at + 1 >= bytes.size() || bytes[at + 1] != '[')
                throw std::invalid_argument("an escape that is no control sequence");
            std::size_t end = at + 2;
            while (end < bytes.size() &&
                   (bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9')))
                ++end;
            if (end >= bytes.size()) throw std::invalid_argument("a control sequence cut short");
            control(bytes.substr(at + 2, end - at - 2), bytes[end]);
            at = end + 1;
        } else if (byte == '\r') {
            column_ = 1;
            wrapPending_ = false;
            ++at;
        } else if (byte == '\n') {
            // The column stays as it is: only CR goes back to column 1.
            lineFeed();
            wrapPending_ = false;
            ++at;
        } else if (byte == 0x07) {
            ++bells_;
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            throw std::invalid_argument("control byte " + std::to_string(byte));
        } else {
            const std::size_t length = leadOf(byte).first;
            if (at + length > bytes.size()) throw std::invalid_argument("a character cut short");
            put(bytes.substr(at, length));
            at += length;
        }
    }
}

void VtScreen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    cells_.resize(static_cast<std::size_t>(rows), Row(static_cast<std::size_t>(columns), " "));
    // Rows kept by the resize above still have their old width.
    for (Row& row : cells_)
        row.resize(static_cast<std::size_t>(columns), " ");
    column_ = std::min(column_, columns);
    row_ = std::min(row_, rows);
    wrapPending_ = false;
}

std::string VtScreen::text() const {
    std::string shown;
    for (const Row& row : cells_) {
        std::string line;
        for (const std::string& cell : row)
            line += cell;
        // In a row of blanks nothing is found, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        shown += line + "\n";
    }
    return shown;
}

std::string VtScreen::cell(int column, int row) const {
    return cells_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

void VtScreen::put(std::string_view character) {
    auto [length, code] = leadOf(static_cast<unsigned char>(character[0]));
    // E2 82 AC starts as 0x02, becomes 0x82, then 0x20AC.
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(character[k]) & 0x3Fu);
    const int width = widthOf(code);
    Row& row = cells_[static_cast<std::size_t>(row_ - 1)];
    if (width == 0) {
        // A mark goes on the character before the cursor (the one under it after a last column).
        int on = wrapPending_ ? column_ : column_ - 1;
        // An empty cell is the right half of a wide character, so the mark joins the left half,
        // which holds the text.
        if (on >= 1 && row[static_cast<std::size_t>(on - 1)].empty()) --on;
        if (on >= 1) row[static_cast<std::size_t>(on - 1)] += character;
        return;
    }
    // A wide character does not fit in the last column alone, so it wraps too. The character is
    // put again from the start because `row` refers to the row before the line feed. A wide
    // character needs at least two columns.
    if (wrapPending_ || (width == 2 && column_ == columns_)) {
        column_ = 1;
        lineFeed();
        wrapPending_ = false;
        put(character);
        return;
    }
    // This must come before the write, since empty cells are what identify the halves of the old
    // characters.
    blankWideHalves(column_);
    if (width == 2) blankWideHalves(column_ + 1);
    row[static_cast<std::size_t>(column_ - 1)] = std::string(character);
    if (width == 2) row[static_cast<std::size_t>(column_)] = "";
    // On 80 columns, a wide character at 79 leaves the cursor at 80 with a wrap pending; at 78 it
    // moves to 80 with none.
    if (column_ + width - 1 >= columns_) {
        column_ = columns_;
        wrapPending_ = true;
    } else {
        column_ += width;
    }
}

void VtScreen::lineFeed() {
    if (row_ < rows_) {
        ++row_;
        return;
    }
    // The top row is dropped and a blank one added below, so the row count and the cursor's row
    // stay the same.
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<std::size_t>(columns_), " ");
}

void VtScreen::control(std::string_view parameters, char final) {
    // After a full last column, a cursor move cancels the wrap, and the next character is written
    // where the cursor stands.
    wrapPending_ = false;
    if (final == 'H') {
        const std::vector<int> at = numbersOf(parameters, 1);
        if (at.size() > 2) throw std::invalid_argument("a cursor position of three numbers");
        // Positions off the screen stop at its edge, and 0 counts as 1; "5" means row 5, column 1.
        row_ = std::clamp(at[0], 1, rows_);
        column_ = std::clamp(at.size() > 1 ? at[1] : 1, 1, columns_);
    } else if (final == 'C') {
        const int by = std::max(numbersOf(parameters, 1).at(0), 1);
        column_ = std::min(column_ + by, columns_);
    } else if (final == 'J' && parameters == "2") {
        // The cursor does not move.
        for (Row& row : cells_)
            std::fill(row.begin(), row.end(), " ");
    } else {
        throw std::invalid_argument("unknown control sequence ESC [ " + std::string(parameters) +
                                    " " + final);
    }
}

// Writing into either half of a wide character leaves the other half blank.
void VtScreen::blankWideHalves(int column) {
    if (column < 1 || column > columns_) return;
    Row& row = cells_[static_cast<std::size_t>(row_ - 1)];
    const auto at = static_cast<std::size_t>(column - 1);
    // An empty cell here means its left half is one column back; an empty next cell means this one
    // is itself a left half.
    if (row[at].empty() && at > 0) row[at - 1] = " ";
    if (at + 1 < row.size() && row[at + 1].empty()) row[at + 1] = " ";
}

int VtScreen::widthOf(char32_t code) const {
    // A width of 0 makes put join the mark to a character; any other gives it a cell.
    if (inRange(code, 0x300, 0x36F)) return widths_.mark;
    if (inRange(code, 0x1F300, 0x1FAFF)) return widths_.emoji;
    if (inRange(code, 0x1100, 0x115F) || inRange(code, 0x2E80, 0xA4CF) ||
        inRange(code, 0xAC00, 0xD7A3) || inRange(code, 0xF900, 0xFAFF) ||
        inRange(code, 0xFF00, 0xFF60))
        return 2;
    return 1;
}
