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
constexpr std::size_t kCursorMoveSize = 32;  // ESC [ row ; column H with two int-sized numbers
constexpr int kWideColumns = 2;

int bottomRow(const ScreenOutput& screen) { return screen.top + screen.height - 1; }

// Sends the collected output once there is a lot of it.
void sendWhenFull(ScreenOutput& screen) {
    if (screen.pending.size() >= kOutputSendSize) sendOutput(screen);
}

void emit(ScreenOutput& screen, std::string_view bytes) {
    screen.pending.append(bytes.data(), bytes.size());
    sendWhenFull(screen);
}

void emitCursorMove(ScreenOutput& screen, int column, int screenRow) {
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

// Moves the terminal's cursor to the console's, scrolling when it lies below the window.
// False when the console's cursor is on a row that has already scrolled out of the window.
bool bringCursor(ScreenOutput& screen) {
    const bool terminalRowVisible = screen.terminalCursorKnown &&
                                    screen.terminalRow >= screen.top &&
                                    screen.terminalRow <= bottomRow(screen);
    if (terminalRowVisible && screen.row > screen.terminalRow) lineEndsDown(screen);
    if (screen.row > bottomRow(screen)) scrollUp(screen, screen.row - bottomRow(screen));
    if (screen.row < screen.top) return false;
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

// Writes one character of one or two columns at the cursor, wrapping when it does not fit on the
// row.
void putCharacter(ScreenOutput& screen, std::string_view bytes, int columns = 1) {
    if (screen.column + columns - 1 > screen.width) {
        screen.column = 1;
        ++screen.row;
    }
    if (bringCursor(screen)) {
        emit(screen, bytes);
        screen.cells.set(screen.row, screen.column, packCell(bytes));
        if (columns == kWideColumns) screen.cells.set(screen.row, screen.column + 1, kWideTail);
        screen.terminalColumn = screen.column + columns;
    }
    screen.column += columns;
}

// Writes a combining mark: the terminal draws it over the character before the cursor.
void putCombiningMark(ScreenOutput& screen, std::string_view bytes) {
    if (screen.column > 1 && bringCursor(screen)) {
        emit(screen, bytes);
        screen.cells.combine(screen.row, screen.column - 1, bytes);
    }
}

void tab(ScreenOutput& screen) {
    const int next = ((std::min(screen.column, screen.width) - 1) / kTabWidth + 1) * kTabWidth + 1;
    screen.column = std::min(next, screen.width);
}

bool isPlainByte(char byte) { return byte >= 0x20 && byte < 0x7F; }

// How many printable ASCII bytes from the start of text fit on the cursor's row.
std::size_t plainRunLength(const ScreenOutput& screen, std::string_view text) {
    const auto room = static_cast<std::size_t>(std::max(screen.width - screen.column + 1, 0));
    std::size_t length = 0;
    while (length < text.size() && length < room && isPlainByte(text[length]))
        ++length;
    return length;
}

// Writes printable ASCII that fits on the cursor's row in one piece.
void putPlainRun(ScreenOutput& screen, std::string_view run) {
    if (bringCursor(screen)) {
        emit(screen, run);
        screen.cells.setRun(screen.row, screen.column, run);
        screen.terminalColumn = screen.column + static_cast<int>(run.size());
    }
    screen.column += static_cast<int>(run.size());
}

void appendCell(ScreenOutput& screen, Cell cell) {
    char bytes[sizeof(Cell)];
    std::size_t count = 0;
    for (; cell != 0; cell >>= 8)
        bytes[count++] = static_cast<char>(cell & 0xFF);
    if (count == 0) bytes[count++] = ' ';
    emit(screen, std::string_view(bytes, count));
}

}  // namespace

void clearScreen(ScreenOutput& screen) {
    emit(screen, kClearScreen);
    screen.top = 1;
    screen.row = 1;
    screen.column = 1;
    screen.terminalCursorKnown = true;
    screen.terminalColumn = 1;
    screen.terminalRow = 1;
    screen.cells.clear();
}

void moveCursor(ScreenOutput& screen, int column, int row) {
    screen.column = std::clamp(column, 1, screen.width);
    screen.row = std::max(row, 1);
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
        const std::size_t plain = plainRunLength(screen, text);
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
    if (unit.isCharacter) {
        if (unit.columns == 0) {
            putCombiningMark(screen, unit.shown);
        } else {
            putCharacter(screen, unit.shown, unit.columns);
        }
        return;
    }
    for (int i = 0; i < unit.columns; ++i)
        putCharacter(screen, "?");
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
    if (column <= screen.width) {
        putCharacter(screen, " ");
    } else {
        screen.cells.set(row, column, kBlankCell);
    }
    screen.column = column;
    screen.row = row;
}

void endLine(ScreenOutput& screen) {
    screen.column = 1;
    ++screen.row;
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

void takeWindowSize(ScreenOutput& screen, int width, int height) {
    screen.width = width;
    screen.height = height;
    screen.top = std::max({screen.cells.firstRow(), 1, screen.row - screen.height + 1});
}

void redrawScreen(ScreenOutput& screen) {
    emit(screen, kClearScreen);
    for (int r = 0; r < screen.height; ++r) {
        const std::span<const Cell> cells = screen.cells.row(screen.top + r);
        // Each row is cut at the window's right edge.
        auto last = std::min(cells.size(), static_cast<std::size_t>(screen.width));
        while (last > 0 && cells[last - 1] == kBlankCell)
            --last;
        if (last == 0) continue;
        emitCursorMove(screen, 1, r + 1);
        for (std::size_t c = 0; c < last; ++c) {
            const bool wideHead = c + 1 < cells.size() && cells[c + 1] == kWideTail;
            if (cells[c] == kWideTail) continue;  // drawn with its left half
            // A two-column character cut by the edge is left out, as a blank.
            appendCell(screen, wideHead && c + 1 >= last ? kBlankCell : cells[c]);
        }
    }
    screen.terminalCursorKnown = false;
}
