// The rows of the console's copy of the screen as text, as a window of a given width shows them:
// what the redraw sends to a terminal and what a plain output writes as its lines. Only the
// console's output uses this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "console/output_buffer.h"
#include "console/screen_cells.h"

// Appends the bytes of one cell, a blank for an empty one.
inline void appendCell(OutputBuffer& out, Cell cell) {
    char bytes[sizeof(Cell)];
    std::size_t count = 0;
    for (; cell != 0; cell >>= 8)
        bytes[count++] = static_cast<char>(cell & 0xFF);
    if (count == 0) bytes[count++] = ' ';
    out.append(bytes, count);
}

// How many cells of a row a window of `width` columns shows: up to its edge, trailing blanks
// left out.
inline std::size_t shownLength(std::span<const Cell> cells, int width) {
    auto last = std::min(cells.size(), static_cast<std::size_t>(width));
    while (last > 0 && cells[last - 1] == kBlankCell)
        --last;
    return last;
}

// The first `last` cells of a row as text.
inline void appendShownCells(OutputBuffer& out, std::span<const Cell> cells, std::size_t last) {
    for (std::size_t c = 0; c < last; ++c) {
        const bool wideHead = c + 1 < cells.size() && cells[c + 1] == kWideTail;
        if (cells[c] == kWideTail) continue;  // drawn with its left half
        // A two-column character cut by the edge is left out, as a blank.
        appendCell(out, wideHead && c + 1 >= last ? kBlankCell : cells[c]);
    }
}

// A row of the copy as a window of `width` columns shows it: up to its edge, trailing blanks
// left out. A row kept as bytes is shown from its bytes, any other from its cells.
struct ShownRow {
    bool plain = true;
    std::string_view bytes;       // plain: the bytes shown
    std::span<const Cell> cells;  // otherwise: the row's cells, of which `last` are shown
    std::size_t last = 0;
    bool empty() const { return plain ? bytes.empty() : last == 0; }
};

inline ShownRow shownRow(const ScreenCells& copy, int row, int width) {
    ShownRow shown;
    if (copy.plainBytes(row, shown.bytes)) {
        std::size_t last = std::min(shown.bytes.size(), static_cast<std::size_t>(width));
        while (last > 0 && shown.bytes[last - 1] == ' ')
            --last;
        shown.bytes = shown.bytes.substr(0, last);
        return shown;
    }
    shown.plain = false;
    shown.cells = copy.row(row);
    shown.last = shownLength(shown.cells, width);
    return shown;
}

// Appends the shown part of a row.
inline void appendShownRow(OutputBuffer& out, const ShownRow& shown) {
    if (shown.plain) {
        out.append(shown.bytes.data(), shown.bytes.size());
    } else {
        appendShownCells(out, shown.cells, shown.last);
    }
}
