#include "console/screen_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <span>

namespace {

constexpr int kTabWidth = 8;
constexpr int kWaitForever = -1;
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kLineEnd = "\r\n";
// A plain output ends each screen with a line holding only a form feed.
constexpr std::string_view kScreenEnd = "\f\n";
constexpr std::size_t kCursorMoveSize = 32;  // ESC [ row ; column H with two int-sized numbers
constexpr int kWideColumns = 2;

int bottomRow(const ScreenOutput& screen) { return screen.top + screen.height - 1; }

// Sends the collected output once there is a lot of it.
void sendWhenFull(ScreenOutput& screen) {
    if (screen.pending.size() >= kOutputSendSize) sendOutput(screen);
}

// Terminal bytes; a plain output sends none.
void emit(ScreenOutput& screen, std::string_view bytes) {
    if (screen.plain) return;
    screen.pending.append(bytes.data(), bytes.size());
    sendWhenFull(screen);
}

void emitCursorMove(ScreenOutput& screen, int column, int screenRow) {
    if (screen.plain) return;
    char* const start = screen.pending.room(kCursorMoveSize);
    char* const limit = start + kCursorMoveSize;
    char* end = start;
    *end++ = '\x1b';
    *end++ = '[';
    end = std::to_chars(end, limit, screenRow).ptr;
    *end++ = ';';
    end = std::to_chars(end, limit, column).ptr;
    *end++ = 'H';
    screen.pending.commit(end);
    sendWhenFull(screen);
}

void appendCell(OutputBuffer& out, Cell cell) {
    char bytes[sizeof(Cell)];
    std::size_t count = 0;
    for (; cell != 0; cell >>= 8)
        bytes[count++] = static_cast<char>(cell & 0xFF);
    if (count == 0) bytes[count++] = ' ';
    out.append(bytes, count);
}

// How many cells of a row a window of `width` columns shows: up to its edge, trailing blanks
// left out.
std::size_t shownLength(std::span<const Cell> cells, int width) {
    auto last = std::min(cells.size(), static_cast<std::size_t>(width));
    while (last > 0 && cells[last - 1] == kBlankCell)
        --last;
    return last;
}

// The first `last` cells of a row as text.
void appendShownCells(OutputBuffer& out, std::span<const Cell> cells, std::size_t last) {
    for (std::size_t c = 0; c < last; ++c) {
        const bool wideHead = c + 1 < cells.size() && cells[c + 1] == kWideTail;
        if (cells[c] == kWideTail) continue;  // drawn with its left half
        // A two-column character cut by the edge is left out, as a blank.
        appendCell(out, wideHead && c + 1 >= last ? kBlankCell : cells[c]);
    }
}

// Plain output: writes the rows after the last one written, up to `lastRow`, as lines.
void writePlainRows(ScreenOutput& screen, int lastRow) {
    for (int r = screen.rowsWritten + 1; r <= lastRow; ++r) {
        const std::span<const Cell> cells = screen.cells.row(r);
        appendShownCells(screen.pending, cells, shownLength(cells, screen.width));
        screen.pending.append("\n", 1);
        sendWhenFull(screen);
    }
    screen.rowsWritten = std::max(screen.rowsWritten, lastRow);
}

// Plain output: writes the rows still on the screen up to its last one that holds anything, and
// the form feed line that ends the screen.
void finishPlainScreen(ScreenOutput& screen) {
    if (!screen.drawn) return;
    int last = screen.rowsWritten;
    for (int r = std::max(screen.top, screen.rowsWritten + 1); r <= bottomRow(screen); ++r) {
        if (shownLength(screen.cells.row(r), screen.width) > 0) last = r;
    }
    writePlainRows(screen, last);
    screen.pending.append(kScreenEnd.data(), kScreenEnd.size());
    sendWhenFull(screen);
    screen.drawn = false;
    screen.rowsWritten = 0;
}

// Scrolls the terminal up by `count` rows; the rows at the top go to its scrollback.
void scrollUp(ScreenOutput& screen, int count) {
    emitCursorMove(screen, 1, screen.height);
    for (int i = 0; i < count; ++i)
        emit(screen, "\n");
    screen.top += count;
    screen.terminalCursorKnown = false;
}

// Moves the terminal's cursor down to column 1 of the console's row with line ends, which scroll
// the terminal when they pass its last row.
void lineEndsDown(ScreenOutput& screen) {
    for (int r = screen.terminalRow; r < screen.row; ++r)
        emit(screen, kLineEnd);
    if (screen.row > bottomRow(screen)) screen.top += screen.row - bottomRow(screen);
    screen.terminalColumn = 1;
    screen.terminalRow = screen.row;
}

// Scrolls until the cursor's row is in the window. False when that row has already scrolled out
// above it.
bool scrollToCursorRow(ScreenOutput& screen) {
    screen.drawn = true;
    if (screen.plain) {
        if (screen.row > bottomRow(screen)) {
            screen.top = screen.row - screen.height + 1;
            writePlainRows(screen, screen.top - 1);
        }
        return screen.row >= screen.top;
    }
    const bool terminalRowVisible = screen.terminalCursorKnown &&
                                    screen.terminalRow >= screen.top &&
                                    screen.terminalRow <= bottomRow(screen);
    if (terminalRowVisible && screen.row > screen.terminalRow) lineEndsDown(screen);
    if (screen.row > bottomRow(screen)) scrollUp(screen, screen.row - bottomRow(screen));
    return screen.row >= screen.top;
}

// Moves the terminal's cursor to the console's, scrolling when it lies below the window.
// False when the console's cursor is on a row that has already scrolled out of the window.
bool bringCursor(ScreenOutput& screen) {
    if (!scrollToCursorRow(screen)) return false;
    if (screen.plain) return true;
    const int column = std::min(screen.column, screen.width);
    if (!screen.terminalCursorKnown || screen.terminalColumn != column ||
        screen.terminalRow != screen.row) {
        emitCursorMove(screen, column, screen.row - screen.top + 1);
        screen.terminalCursorKnown = true;
        screen.terminalColumn = column;
        screen.terminalRow = screen.row;
    }
    return true;
}

// True when `columns` columns from the cursor lie inside the window.
bool fitsInWindow(const ScreenOutput& screen, int columns) {
    return screen.column + columns - 1 <= screen.width;
}

// Writes one character of one or two columns at the cursor. Past the window's right edge it is
// kept in the copy but not drawn.
void putCharacter(ScreenOutput& screen, std::string_view bytes, int columns = 1) {
    const bool kept = screen.column + columns - 1 <= kKeptColumns;
    if (kept && scrollToCursorRow(screen)) {
        if (fitsInWindow(screen, columns) && bringCursor(screen)) {
            emit(screen, bytes);
            screen.terminalColumn = screen.column + columns;
        }
        screen.cells.set(screen.row, screen.column, packCell(bytes));
        if (columns == kWideColumns) screen.cells.set(screen.row, screen.column + 1, kWideTail);
    }
    screen.column += columns;
}

// As putCharacter, but a character that does not fit on the row goes to the next one.
void echoCharacter(ScreenOutput& screen, std::string_view bytes, int columns = 1) {
    if (!fitsInWindow(screen, columns)) {
        screen.column = 1;
        ++screen.row;
    }
    putCharacter(screen, bytes, columns);
}

// Writes a combining mark: the terminal draws it over the character before the cursor.
void putCombiningMark(ScreenOutput& screen, std::string_view bytes) {
    if (screen.column <= 1 || screen.column > kKeptColumns + 1 || !scrollToCursorRow(screen)) {
        return;
    }
    if (screen.column - 1 <= screen.width && bringCursor(screen)) emit(screen, bytes);
    screen.cells.combine(screen.row, screen.column - 1, bytes);
}

using CharacterWriter = void (*)(ScreenOutput&, std::string_view, int);

void putDisplayUnit(ScreenOutput& screen, const DisplayUnit& unit, CharacterWriter write) {
    if (unit.isCharacter) {
        if (unit.columns == 0) {
            putCombiningMark(screen, unit.shown);
        } else {
            write(screen, unit.shown, unit.columns);
        }
        return;
    }
    for (int i = 0; i < unit.columns; ++i)
        write(screen, "?", 1);
}

void tab(ScreenOutput& screen) {
    const int stops = std::max(screen.width, kTableColumns);
    const int next = ((std::min(screen.column, stops) - 1) / kTabWidth + 1) * kTabWidth + 1;
    screen.column = std::min(next, stops);
}

bool isPlainByte(char byte) { return byte >= 0x20 && byte < 0x7F; }

// How many printable ASCII bytes from the start of text.
std::size_t plainRunLength(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && isPlainByte(text[length]))
        ++length;
    return length;
}

// Writes printable ASCII in one piece, drawn as far as the window's right edge.
void putPlainRun(ScreenOutput& screen, std::string_view run) {
    const auto room = static_cast<std::size_t>(std::max(screen.width - screen.column + 1, 0));
    const auto keep = static_cast<std::size_t>(std::max(kKeptColumns - screen.column + 1, 0));
    if (keep > 0 && scrollToCursorRow(screen)) {
        const std::string_view shown = run.substr(0, std::min(room, run.size()));
        if (!shown.empty() && bringCursor(screen)) {
            emit(screen, shown);
            screen.terminalColumn = screen.column + static_cast<int>(shown.size());
        }
        screen.cells.setRun(screen.row, screen.column, run.substr(0, keep));
    }
    screen.column += static_cast<int>(run.size());
}

}  // namespace

void startOutput(ScreenOutput& screen, int fd, bool plain, int width, int height) {
    screen = ScreenOutput{};
    screen.fd = fd;
    screen.plain = plain;
    screen.width = plain ? kPlainColumns : width;
    screen.height = plain ? kPlainRows : height;
    screen.cells.clear();
}

void clearScreen(ScreenOutput& screen) {
    if (screen.plain) finishPlainScreen(screen);
    emit(screen, kClearScreen);
    screen.top = 1;
    screen.row = 1;
    screen.column = 1;
    screen.rowShift = 0;
    screen.terminalCursorKnown = true;
    screen.terminalColumn = 1;
    screen.terminalRow = 1;
    screen.cells.clear();
}

void moveCursor(ScreenOutput& screen, int column, int row) {
    screen.column = std::clamp(column, 1, kKeptColumns + 1);
    screen.row = std::max(row, 1) + screen.rowShift;
    if (screen.row < screen.top) {
        screen.rowShift += screen.top - screen.row;
        screen.row = screen.top;
    }
}

void writeProgramText(ScreenOutput& screen, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            endLine(screen);
        } else if (text[i] == '\t') {
            tab(screen);
        } else {
            writeDataText(screen, text.substr(i, 1));
        }
    }
}

void writeDataText(ScreenOutput& screen, std::string_view text) {
    while (!text.empty()) {
        const std::size_t plain = plainRunLength(text);
        if (plain > 0) {
            putPlainRun(screen, text.substr(0, plain));
            text.remove_prefix(plain);
            continue;
        }
        // A character cut off at the end shows as one '?' per byte.
        const DisplayUnit unit = nextDisplayUnit(text);
        writeDisplayUnit(screen, unit);
        text.remove_prefix(unit.length);
    }
}

void writeDisplayUnit(ScreenOutput& screen, const DisplayUnit& unit) {
    putDisplayUnit(screen, unit, putCharacter);
}

void echoDisplayUnit(ScreenOutput& screen, const DisplayUnit& unit) {
    putDisplayUnit(screen, unit, echoCharacter);
}

void echoDataText(ScreenOutput& screen, std::string_view text) {
    while (!text.empty()) {
        const DisplayUnit unit = nextDisplayUnit(text);
        echoDisplayUnit(screen, unit);
        text.remove_prefix(unit.length);
    }
}

void eraseColumnBack(ScreenOutput& screen) {
    if (screen.column > 1) {
        --screen.column;
    } else {
        --screen.row;
        screen.column = screen.width;
    }
    const int column = screen.column;
    const int row = screen.row;
    // A column past the right edge (the window has narrowed since) is blanked out of sight.
    putCharacter(screen, " ");
    screen.column = column;
    screen.row = row;
}

void endLine(ScreenOutput& screen) {
    screen.column = 1;
    ++screen.row;
    // The line end itself scrolls the window, so that a row placed later is measured from the
    // window as it then stands.
    if (screen.row > bottomRow(screen)) (void)scrollToCursorRow(screen);
}

void placeCursor(ScreenOutput& screen) { (void)bringCursor(screen); }

void sendOutput(ScreenOutput& screen) {
    std::size_t sent = 0;
    while (sent < screen.pending.size()) {
        const ssize_t n =
            write(screen.fd, screen.pending.data() + sent, screen.pending.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{screen.fd, POLLOUT, 0};
            poll(&ready, 1, kWaitForever);
        } else if (n == 0 || errno != EINTR) {
            screen.sendFailed = true;
            break;
        }
    }
    screen.pending.clear();
}

void finishOutput(ScreenOutput& screen) {
    if (screen.plain) {
        finishPlainScreen(screen);
    } else if (screen.column > 1 && screen.row >= screen.top) {
        endLine(screen);
        placeCursor(screen);
    }
    sendOutput(screen);
}

void takeWindowSize(ScreenOutput& screen, int width, int height) {
    if (screen.plain) return;
    screen.width = width;
    screen.height = height;
    screen.top = std::max({screen.cells.firstRow(), 1, screen.row - screen.height + 1});
}

void redrawScreen(ScreenOutput& screen) {
    if (screen.plain) return;
    emit(screen, kClearScreen);
    for (int r = 0; r < screen.height; ++r) {
        const std::span<const Cell> cells = screen.cells.row(screen.top + r);
        // Each row is cut at the window's right edge.
        const std::size_t last = shownLength(cells, screen.width);
        if (last == 0) continue;
        emitCursorMove(screen, 1, r + 1);
        appendShownCells(screen.pending, cells, last);
        sendWhenFull(screen);
    }
    screen.terminalCursorKnown = false;
}
