#include "console/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/output_buffer.h"
#include "console/screen_cells.h"
#include "console/terminal.h"
#include "console/text.h"

namespace {

constexpr int kTabWidth = 8;
constexpr int kEscapeWaitMs = 100;  // a lone Esc is told from a key sequence by this pause
constexpr int kWaitForever = -1;
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxLineLength = 1024;  // typed bytes past this are not kept or echoed
constexpr int kNoByte = -1;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kDelete = 0x7F;
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr const char* kLineEnd = "\r\n";
constexpr std::size_t kNumberSize = 16;
constexpr std::size_t kCursorMoveSize = 32;  // ESC [ row ; column H with two int-sized numbers

// The console's whole state. Rows are counted from the last clear; the window shows the rows
// from `top` to `top + height - 1`.
struct Console {
    int inputFd = 0;
    int outputFd = 1;
    bool raw = false;         // the terminal is in the program's own mode
    bool decodeKeys = false;  // key sequences arrive from a terminal keyboard
    bool inputAtEnd = false;  // the descriptor has nothing more to give
    bool ended = false;       // the input ended or the output failed: every read now throws
    std::string input;
    std::size_t inputPos = 0;
    OutputBuffer output;
    int width = 80;
    int height = 24;
    int top = 1;
    int column = 1;  // past the width once the last column is written, or the window narrowed
    int row = 1;
    bool terminalCursorKnown = false;
    int terminalColumn = 1;
    int terminalRow = 1;
    ScreenCells cells;  // the rows since the last clear, for drawing the screen again
};

Console console;
bool alwaysDecodeKeys = false;
struct sigaction savedPipeAction {};  // put back when the console closes
struct sigaction savedFileSizeAction {};

int bottomRow() { return console.top + console.height - 1; }

void resetCells() { console.cells.clear(); }

// ---- output ----------------------------------------------------------------------------

void emit(std::string_view bytes) { console.output.append(bytes.data(), bytes.size()); }

void emitCursorMove(int column, int screenRow) {
    char* const start = console.output.room(kCursorMoveSize);
    char* const limit = start + kCursorMoveSize;
    char* end = start;
    *end++ = '\x1b';
    *end++ = '[';
    end = std::to_chars(end, limit, screenRow).ptr;
    *end++ = ';';
    end = std::to_chars(end, limit, column).ptr;
    *end++ = 'H';
    console.output.commit(end);
}

// Sends everything collected so far with as few writes as the descriptor allows.
void sendOutput() {
    std::size_t sent = 0;
    while (sent < console.output.size()) {
        const ssize_t n =
            write(console.outputFd, console.output.data() + sent, console.output.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{console.outputFd, POLLOUT, 0};
            poll(&ready, 1, kWaitForever);
        } else if (n == 0 || errno != EINTR) {
            // Nobody can see the program any more: end it as at the end of input.
            console.ended = true;
            break;
        }
    }
    console.output.clear();
}

// The terminal has scrolled `count` rows away, into its scrollback.
void shiftCells(int count) { console.top += count; }

// Scrolls the terminal up by `count` rows; the rows at the top go to its scrollback.
void scrollUp(int count) {
    emitCursorMove(1, console.height);
    for (int i = 0; i < count; ++i)
        emit("\n");
    shiftCells(count);
    console.terminalCursorKnown = false;
}

// Moves the terminal's cursor down to column 1 of the console's row with line ends, which scroll
// the terminal when they pass its last row.
void lineEndsDown() {
    for (int r = console.terminalRow; r < console.row; ++r)
        emit(kLineEnd);
    if (console.row > bottomRow()) shiftCells(console.row - bottomRow());
    console.terminalColumn = 1;
    console.terminalRow = console.row;
}

// Moves the terminal's cursor to the console's, scrolling when it lies below the window.
// False when the console's cursor is on a row that has already scrolled out of the window.
bool placeCursor() {
    const bool terminalRowVisible = console.terminalCursorKnown &&
                                    console.terminalRow >= console.top &&
                                    console.terminalRow <= bottomRow();
    if (terminalRowVisible && console.row > console.terminalRow) lineEndsDown();
    if (console.row > bottomRow()) scrollUp(console.row - bottomRow());
    if (console.row < console.top) return false;
    const int column = std::min(console.column, console.width);
    if (!console.terminalCursorKnown || console.terminalColumn != column ||
        console.terminalRow != console.row) {
        emitCursorMove(column, console.row - console.top + 1);
        console.terminalCursorKnown = true;
        console.terminalColumn = column;
        console.terminalRow = console.row;
    }
    return true;
}

// Writes one character of one or two columns at the cursor, wrapping when it does not fit on the
// row.
void putCharacter(std::string_view bytes, int columns = 1) {
    if (console.column + columns - 1 > console.width) {
        console.column = 1;
        ++console.row;
    }
    if (placeCursor()) {
        emit(bytes);
        console.cells.set(console.row, console.column, packCell(bytes));
        if (columns == 2) console.cells.set(console.row, console.column + 1, kWideTail);
        console.terminalColumn = console.column + columns;
    }
    console.column += columns;
}

// Writes a combining mark: the terminal draws it over the character before the cursor.
void putCombiningMark(std::string_view bytes) {
    if (console.column > 1 && placeCursor()) {
        emit(bytes);
        console.cells.combine(console.row, console.column - 1, bytes);
    }
}

void lineEnd() {
    console.column = 1;
    ++console.row;
}

void tab() {
    const int next =
        ((std::min(console.column, console.width) - 1) / kTabWidth + 1) * kTabWidth + 1;
    console.column = std::min(next, console.width);
}

// Writes one display unit of data text.
void putUnit(const DisplayUnit& unit) {
    if (unit.isCharacter) {
        if (unit.columns == 0) {
            putCombiningMark(unit.shown);
        } else {
            putCharacter(unit.shown, unit.columns);
        }
        return;
    }
    for (int i = 0; i < unit.columns; ++i)
        putCharacter("?");
}

bool isPlainByte(char byte) { return byte >= 0x20 && byte < 0x7F; }

// How many printable ASCII bytes from the start of text fit on the cursor's row.
std::size_t plainRunLength(std::string_view text) {
    const auto room = static_cast<std::size_t>(std::max(console.width - console.column + 1, 0));
    std::size_t length = 0;
    while (length < text.size() && length < room && isPlainByte(text[length]))
        ++length;
    return length;
}

// Writes printable ASCII that fits on the cursor's row in one piece.
void putPlainRun(std::string_view run) {
    if (placeCursor()) {
        emit(run);
        console.cells.setRun(console.row, console.column, run);
        console.terminalColumn = console.column + static_cast<int>(run.size());
    }
    console.column += static_cast<int>(run.size());
}

// Writes data text; a character cut off at the end shows as one '?' per byte.
void putData(std::string_view text) {
    while (!text.empty()) {
        const std::size_t plain = plainRunLength(text);
        if (plain > 0) {
            putPlainRun(text.substr(0, plain));
            text.remove_prefix(plain);
            continue;
        }
        const DisplayUnit unit = nextDisplayUnit(text);
        putUnit(unit);
        text.remove_prefix(unit.length);
    }
}

// ---- drawing the screen again ---------------------------------------------------------------

void appendCell(Cell cell) {
    char bytes[sizeof(Cell)];
    std::size_t count = 0;
    for (; cell != 0; cell >>= 8)
        bytes[count++] = static_cast<char>(cell & 0xFF);
    if (count == 0) bytes[count++] = ' ';
    console.output.append(bytes, count);
}

void redrawScreen() {
    emit(kClearScreen);
    for (int r = 0; r < console.height; ++r) {
        const std::span<const Cell> cells = console.cells.row(console.top + r);
        // Each row is cut at the window's right edge.
        auto last = std::min(cells.size(), static_cast<std::size_t>(console.width));
        while (last > 0 && cells[last - 1] == kBlankCell)
            --last;
        if (last == 0) continue;
        emitCursorMove(1, r + 1);
        for (std::size_t c = 0; c < last; ++c) {
            const bool wideHead = c + 1 < cells.size() && cells[c + 1] == kWideTail;
            if (cells[c] == kWideTail) continue;  // drawn with its left half
            // A two-column character cut by the edge is left out, as a blank.
            appendCell(wideHead && c + 1 >= last ? kBlankCell : cells[c]);
        }
    }
    console.terminalCursorKnown = false;
}

// Takes the window's new size. The window ends at the cursor's row, showing as many of the rows
// above it as it can, as the terminal itself does when it pulls its scrollback back into view.
void adoptNewSize() {
    terminalSize(console.outputFd, console.inputFd, console.width, console.height);
    console.top = std::max({console.cells.firstRow(), 1, console.row - console.height + 1});
}

// Reacts to what the signal handlers noted: a resize or a continue after a stop.
void handleTerminalEvents() {
    bool redraw = false;
    if (terminalTakeResize()) {
        adoptNewSize();
        redraw = true;
    }
    if (terminalTakeContinue()) redraw = true;
    if (!redraw) return;
    redrawScreen();
    placeCursor();
    sendOutput();
}

// Before any read: everything written is on the screen and the cursor is where the text ends.
void flushForRead() {
    handleTerminalEvents();
    placeCursor();
    sendOutput();
}

// ---- input ----------------------------------------------------------------------------

// The next input byte, waiting at most timeoutMs (forever when negative); kNoByte on time-out
// or at the end of the input.
int readByte(int timeoutMs) {
    while (console.inputPos >= console.input.size()) {
        if (console.inputAtEnd) return kNoByte;
        pollfd ready{console.inputFd, POLLIN, 0};
        const int polled = poll(&ready, 1, timeoutMs);
        if (polled < 0 && errno == EINTR) {
            handleTerminalEvents();
            continue;
        }
        if (polled == 0) return kNoByte;
        char chunk[kReadChunk];
        const ssize_t n = read(console.inputFd, chunk, sizeof chunk);
        if (n > 0) {
            console.input.assign(chunk, static_cast<std::size_t>(n));
            console.inputPos = 0;
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            handleTerminalEvents();
        } else {
            console.inputAtEnd = true;  // end of file, or a terminal that has gone away
        }
    }
    return static_cast<unsigned char>(console.input[console.inputPos++]);
}

bool isControlByte(int byte) { return byte < 0x20 || byte == kDelete; }

// Gives back the byte that readByte has just returned, for the next read.
void unreadByte() { --console.inputPos; }

// After an Esc: reads the rest of a key sequence. True when one followed, false for a lone Esc.
bool skipKeySequence() {
    const int introducer = readByte(kEscapeWaitMs);
    if (introducer == kNoByte) return false;
    // Esc then Enter, Backspace or another Esc: two keys, and the second is left to be read.
    if (isControlByte(introducer)) {
        unreadByte();
        return false;
    }
    if (introducer == '[') {
        // Parameters and intermediates, up to the final byte.
        for (int byte = readByte(kEscapeWaitMs); byte != kNoByte; byte = readByte(kEscapeWaitMs)) {
            if (byte >= 0x40 && byte <= 0x7E) break;
            if (byte < 0x20 || byte > 0x3F) {
                unreadByte();  // the sequence was cut short: this byte is a key of its own
                break;
            }
        }
    } else if (introducer == 'O') {
        const int final = readByte(kEscapeWaitMs);
        if (final != kNoByte && isControlByte(final)) unreadByte();
    }
    return true;
}

// After the first byte of a UTF-8 character typed at the keyboard: reads the rest of it.
void skipContinuationBytes(int lead) {
    const int expected = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    for (int i = 0; i < expected; ++i) {
        const int byte = readByte(kEscapeWaitMs);
        if (byte == kNoByte) return;
        if ((byte & 0xC0) != 0x80) {
            unreadByte();  // not part of this character: leave it for the next read
            return;
        }
    }
}

// ---- the line editor --------------------------------------------------------------------

// A piece of the line being edited as it stands on the screen.
struct ShownUnit {
    std::size_t length;
    int columns;
};

// Steps the cursor back over one column and blanks it.
void eraseColumnBack() {
    if (console.column > 1) {
        --console.column;
    } else {
        --console.row;
        console.column = console.width;
    }
    const int column = console.column;
    const int row = console.row;
    // A column past the right edge (the window has narrowed since) is blanked out of sight.
    if (column <= console.width) {
        putCharacter(" ");
    } else {
        console.cells.set(row, column, kBlankCell);
    }
    console.column = column;
    console.row = row;
}

struct LineEditor {
    std::string line;
    std::size_t shownBytes = 0;  // bytes of the line already on the screen
    std::vector<ShownUnit> units;

    // Echoes every character of the line whose form is settled.
    void echoSettled() {
        while (shownBytes < line.size()) {
            const DisplayUnit unit = nextDisplayUnit(std::string_view(line).substr(shownBytes));
            if (!unit.complete) return;
            putUnit(unit);
            // A combining mark goes with its character: one Backspace erases both.
            if (unit.columns == 0 && !units.empty()) {
                units.back().length += unit.length;
            } else {
                units.push_back({unit.length, unit.columns});
            }
            shownBytes += unit.length;
        }
    }

    void add(int byte) {
        if (line.size() >= kMaxLineLength) return;
        line.push_back(static_cast<char>(byte));
        echoSettled();
    }

    // Removes the last whole character, or the bytes of one not yet complete.
    void eraseLast() {
        if (line.size() > shownBytes) {
            line.resize(shownBytes);
            return;
        }
        if (units.empty()) return;
        const ShownUnit unit = units.back();
        units.pop_back();
        line.resize(line.size() - unit.length);
        shownBytes = line.size();
        for (int i = 0; i < unit.columns; ++i)
            eraseColumnBack();
    }

    // Ends the line: bytes of an unfinished character show as '?', the cursor goes to the next row.
    void finish() {
        putData(std::string_view(line).substr(shownBytes));
        lineEnd();
    }
};

bool isLineEnd(int byte) { return byte == '\n' || (console.decodeKeys && byte == '\r'); }

}  // namespace

void consoleOpen(int inputFd, int outputFd) {
    console = Console{};
    console.inputFd = inputFd;
    console.outputFd = outputFd;
    console.raw = terminalEnterRaw(inputFd);
    console.decodeKeys = console.raw || alwaysDecodeKeys;
    // A reader that goes away is seen as a failed write, not as a signal that kills the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)sigaction(SIGPIPE, &ignore, &savedPipeAction);
    // A file-size limit makes a write fail with EFBIG instead of killing the program.
    (void)sigaction(SIGXFSZ, &ignore, &savedFileSizeAction);
    terminalSize(outputFd, inputFd, console.width, console.height);
    resetCells();
}

void consoleClose() {
    // A shell prompt that follows starts on a line of its own.
    if (console.column > 1 && console.row >= console.top) {
        lineEnd();
        placeCursor();
    }
    sendOutput();
    if (console.raw) terminalRestore();
    console.raw = false;
    (void)sigaction(SIGPIPE, &savedPipeAction, nullptr);
    (void)sigaction(SIGXFSZ, &savedFileSizeAction, nullptr);
}

void consoleDecodeKeySequences(bool decode) {
    alwaysDecodeKeys = decode;
    console.decodeKeys = console.raw || decode;
}

void clrscr() {
    emit(kClearScreen);
    console.top = 1;
    console.row = 1;
    console.column = 1;
    console.terminalCursorKnown = true;
    console.terminalColumn = 1;
    console.terminalRow = 1;
    resetCells();
}

void gotoxy(int column, int row) {
    console.column = std::clamp(column, 1, console.width);
    console.row = std::max(row, 1);
}

std::int8_t getch() {
    flushForRead();
    if (console.ended) throw ConsoleEnded{};
    const int byte = readByte(kWaitForever);
    if (byte == kNoByte) {
        console.ended = true;
        throw ConsoleEnded{};
    }
    if (console.decodeKeys && byte == kEscape) {
        return skipKeySequence() ? kSpecialKey : static_cast<std::int8_t>(kEscape);
    }
    if (console.decodeKeys && byte >= 0xC0) skipContinuationBytes(byte);
    return static_cast<std::int8_t>(byte);
}

std::string readLine() {
    flushForRead();
    if (console.ended) throw ConsoleEnded{};
    LineEditor editor;
    bool gotAny = false;
    for (;;) {
        flushForRead();
        const int byte = readByte(kWaitForever);
        if (byte == kNoByte) {
            // A last line without its line end still counts; nothing at all is the end.
            if (!gotAny) {
                console.ended = true;
                throw ConsoleEnded{};
            }
            break;
        }
        gotAny = true;
        if (isLineEnd(byte)) break;
        if (byte == kBackspace || byte == kDelete) {
            editor.eraseLast();
        } else if (console.decodeKeys && byte == kEscape) {
            skipKeySequence();
        } else if (byte >= 0x20) {
            editor.add(byte);
        }
        // Other control keys are ignored.
    }
    editor.finish();
    return editor.line;
}

void writeText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lineEnd();
        } else if (text[i] == '\t') {
            tab();
        } else {
            putData(text.substr(i, 1));
        }
    }
}

void writeData(std::string_view text) { putData(text); }

void writeLineEnd() {
    lineEnd();
    placeCursor();  // the line end itself goes out now, scrolling at the last row
    sendOutput();
}

void writeInteger(std::int32_t value) {
    char digits[kNumberSize];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    putData(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void writeAverage(float value) { putData(formatAverage(value)); }

std::int32_t readInteger() {
    for (;;) {
        const std::string line = readLine();
        if (!isBlankLine(line)) return parseInteger(line);
    }
}

float readAverage() {
    for (;;) {
        const std::string line = readLine();
        if (!isBlankLine(line)) return parseAverage(line);
    }
}
