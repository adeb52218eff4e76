// The writing of the console's output: characters, runs of printable ASCII and program text put
// at the console's cursor and into the copy of the screen, the terminal's cursor brought to it
// and the window scrolled when the cursor passes its last row. The sequences and the sending
// are in screen_sending, the redraw in screen_redraw, the plain-text screen in plain_screen.
#include "console/screen_output.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "console/plain_screen.h"
#include "console/screen_sending.h"
#include "text/characters.h"

namespace {

constexpr int kTabWidth = 8;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kRightMoveSize = 16;  // ESC [ columns C with an int-sized number
// A move right over this many known-blank columns or fewer goes out as blanks, which take no
// more bytes than ESC [ columns C.
constexpr int kMostBlanksWritten = 4;
constexpr std::string_view kBlanks = "    ";
static_assert(kBlanks.size() == kMostBlanksWritten);
constexpr int kWideColumns = 2;

// True when the cells the terminal's cursor would pass on its row, up to `column`, are blank on
// the screen: the copy holds them (they lie in its kept columns) and says so.
bool blanksBefore(const ScreenOutput& screen, int column) {
    return !screen.copyIncomplete && column - 1 <= kKeptColumns &&
           screen.cells.blank(screen.row, screen.terminalColumn, column - 1);
}

// Moves the terminal's cursor right on its row to `column`, over cells known to be blank: by
// writing blanks over a short gap, else by ESC [ columns C.
void emitMoveRight(ScreenOutput& screen, int column) {
    const int gap = column - screen.terminalColumn;
    if (gap <= kMostBlanksWritten) {
        screen.pending.append(kBlanks.data(), static_cast<std::size_t>(gap));
        return;
    }
    char* const start = screen.pending.room(kRightMoveSize);
    char* end = start;
    *end++ = '\x1b';
    *end++ = '[';
    end = std::to_chars(end, start + kRightMoveSize, gap).ptr;
    *end++ = 'C';
    screen.pending.commit(end);
}

// True when the terminal's cursor can reach `column` of the console's row by a move right: it
// stands on that row, left of the column and inside the window (not held at the right edge
// after its last column), where the console counted it, and the cells between are blank.
bool canMoveRight(const ScreenOutput& screen, int column) {
    return screen.terminalCursorKnown && screen.terminalColumnSure &&
           screen.terminalRow == screen.row && screen.terminalColumn < column &&
           screen.terminalColumn <= screen.width && blanksBefore(screen, column);
}

// Characters whose width every terminal counts as the console does, so that the cursor's column
// after them is certain: ASCII, the Latin letters and signs of U+00A0 to U+02FF but the soft
// hyphen (one column), and the CJK ideographs of U+4E00 to U+9FFF (two).
bool widthAgreed(std::string_view bytes, int columns) {
    constexpr unsigned char kLatinFirstLead = 0xC2;  // U+0080
    constexpr unsigned char kLatinLastLead = 0xCB;   // up to U+02FF
    constexpr std::string_view kSoftHyphen = "\xc2\xad";
    constexpr unsigned char kIdeographFirstLead = 0xE4;  // U+4000, ideographs from E4 B8
    constexpr unsigned char kIdeographFirstSecond = 0xB8;
    constexpr unsigned char kIdeographLastLead = 0xE9;  // up to U+9FFF
    const auto lead = static_cast<unsigned char>(bytes[0]);
    switch (bytes.size()) {
        case 1:
            return true;
        case 2:
            return columns == 1 && lead >= kLatinFirstLead && lead <= kLatinLastLead &&
                   bytes != kSoftHyphen;
        case 3:
            return columns == kWideColumns && lead <= kIdeographLastLead &&
                   (lead > kIdeographFirstLead ||
                    (lead == kIdeographFirstLead &&
                     static_cast<unsigned char>(bytes[1]) >= kIdeographFirstSecond));
        default:
            return false;
    }
}

// Scrolls the terminal up by `count` rows; the rows at the top go to its scrollback. The
// terminal's cursor ends at column 1 of the last row.
void scrollUp(ScreenOutput& screen, int count) {
    emitCursorMove(screen, 1, screen.height);
    for (int i = 0; i < count; ++i)
        emit(screen, "\n");
    screen.top += count;
    screen.terminalCursorKnown = true;
    screen.terminalColumnSure = true;
    screen.terminalColumn = 1;
    screen.terminalRow = bottomRow(screen);
}

// Moves the terminal's cursor down to column 1 of the console's row with line ends, which scroll
// the terminal when they pass its last row.
void lineEndsDown(ScreenOutput& screen) {
    for (int r = screen.terminalRow; r < screen.row; ++r)
        emit(screen, kLineEnd);
    if (screen.row > bottomRow(screen)) screen.top += screen.row - bottomRow(screen);
    screen.terminalColumn = 1;
    screen.terminalRow = screen.row;
    screen.terminalColumnSure = true;
}

// scrollToCursorRow's work when the row is not simply in the window already.
[[gnu::noinline]] bool scrollToCursorRowSlowly(ScreenOutput& screen) {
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

// Scrolls until the cursor's row is in the window. False when that row has already scrolled out
// above it.
bool scrollToCursorRow(ScreenOutput& screen) {
    screen.drawn = true;
    // Usually the row is in the window and the terminal's cursor not on a row above it, and
    // nothing is to be done.
    const bool inWindow =
        screen.row <= bottomRow(screen) &&
        (screen.plain || !screen.terminalCursorKnown || screen.row <= screen.terminalRow);
    if (inWindow) return screen.row >= screen.top;
    return scrollToCursorRowSlowly(screen);
}

// Moves the terminal's cursor to the console's, whose row is in the window.
void placeTerminalCursor(ScreenOutput& screen) {
    if (screen.plain) return;
    const int column = std::min(screen.column, screen.width);
    if (screen.terminalCursorKnown && screen.terminalColumn == column &&
        screen.terminalRow == screen.row) {
        return;
    }
    if (canMoveRight(screen, column)) {
        emitMoveRight(screen, column);
    } else {
        emitCursorMove(screen, column, screen.row - screen.top + 1);
        screen.terminalColumnSure = true;
    }
    screen.terminalCursorKnown = true;
    screen.terminalColumn = column;
    screen.terminalRow = screen.row;
}

// Moves the terminal's cursor to the console's, scrolling when it lies below the window.
// False when the console's cursor is on a row that has already scrolled out of the window.
bool bringCursor(ScreenOutput& screen) {
    if (!scrollToCursorRow(screen)) return false;
    placeTerminalCursor(screen);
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
        if (fitsInWindow(screen, columns)) {
            placeTerminalCursor(screen);
            emit(screen, bytes);
            screen.terminalColumn = screen.column + columns;
            screen.terminalColumnSure = screen.terminalColumnSure && widthAgreed(bytes, columns);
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
    const bool drawn = screen.column - 1 <= screen.width;
    if (drawn) {
        placeTerminalCursor(screen);
        emit(screen, bytes);
        // A terminal that does not take it as a combining mark moves on.
        screen.terminalColumnSure = false;
    }
    if (!screen.cells.combine(screen.row, screen.column - 1, bytes) && drawn) {
        screen.copyIncomplete = true;
    }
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

// Writes printable ASCII in one piece, drawn as far as the window's right edge.
void putPlainRun(ScreenOutput& screen, std::string_view run) {
    const auto room = static_cast<std::size_t>(std::max(screen.width - screen.column + 1, 0));
    const auto keep = static_cast<std::size_t>(std::max(kKeptColumns - screen.column + 1, 0));
    if (keep > 0 && scrollToCursorRow(screen)) {
        const std::string_view shown = run.substr(0, std::min(room, run.size()));
        if (!shown.empty() && !screen.plain) {
            placeTerminalCursor(screen);
            emit(screen, shown);
            screen.terminalColumn = screen.column + static_cast<int>(shown.size());
        }
        screen.cells.setRun(screen.row, screen.column, run.substr(0, keep));
    }
    screen.column += static_cast<int>(run.size());
}

// echoPlainText's work on one row: the bytes of run that fit on the cursor's row, or one
// character as echoCharacter writes it where they do not. A piece ends, and the output is sent,
// where the collected output grows past kOutputSendSize, exactly as after each character alone.
std::size_t echoPlainPiece(ScreenOutput& screen, std::string_view run) {
    if (!fitsInWindow(screen, 1)) {
        screen.column = 1;
        ++screen.row;
    }
    const int room = std::min(screen.width, kKeptColumns) - screen.column + 1;
    if (room <= 0) {
        putCharacter(screen, run.substr(0, 1));
        sendWhenFull(screen);
        return 1;
    }
    std::string_view piece = run.substr(0, std::min(static_cast<std::size_t>(room), run.size()));
    if (scrollToCursorRow(screen)) {
        placeTerminalCursor(screen);
        if (!screen.plain) {
            const std::size_t pending = screen.pending.size();
            const std::size_t untilFull = kOutputSendSize > pending ? kOutputSendSize - pending : 1;
            piece = piece.substr(0, std::min(piece.size(), untilFull));
            emit(screen, piece);
        }
        screen.terminalColumn = screen.column + static_cast<int>(piece.size());
        screen.cells.setRun(screen.row, screen.column, piece);
    }
    screen.column += static_cast<int>(piece.size());
    sendWhenFull(screen);
    return piece.size();
}

// writeDataText's work, without the check whether the output is full.
[[gnu::noinline]] void writeDataPieces(ScreenOutput& screen, std::string_view text) {
    while (!text.empty()) {
        const std::size_t plain = printableRunLength(text);
        if (plain > 0) {
            putPlainRun(screen, text.substr(0, plain));
            text.remove_prefix(plain);
            continue;
        }
        // A character cut off at the end shows as one '?' per byte.
        const DisplayUnit unit = nextDisplayUnit(text);
        putDisplayUnit(screen, unit, putCharacter);
        text.remove_prefix(unit.length);
    }
}

// Program text: "\n" goes to column 1 of the next row, "\t" to the next tab stop, and the pieces
// between them go out through `write`.
void writeLaidOut(ScreenOutput& screen, std::string_view text,
                  void (*write)(ScreenOutput&, std::string_view)) {
    constexpr std::string_view kLayoutBytes = "\n\t";
    while (!text.empty()) {
        const std::size_t piece = std::min(text.find_first_of(kLayoutBytes), text.size());
        write(screen, text.substr(0, piece));
        if (piece == text.size()) break;
        if (text[piece] == '\n') {
            endLine(screen);
        } else {
            tab(screen);
        }
        text.remove_prefix(piece + 1);
    }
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
    screen.terminalColumnSure = true;
    screen.terminalColumn = 1;
    screen.terminalRow = 1;
    screen.copyIncomplete = false;
    screen.cells.clear();
    sendWhenFull(screen);
}

void writeProgramText(ScreenOutput& screen, std::string_view text) {
    writeLaidOut(screen, text, writeDataText);
}

void writeWrappedText(ScreenOutput& screen, std::string_view text) {
    writeLaidOut(screen, text, echoDataText);
}

void writeDataText(ScreenOutput& screen, std::string_view text) {
    // Most data text is printable ASCII throughout.
    if (printableRunLength(text) == text.size()) {
        if (!text.empty()) putPlainRun(screen, text);
    } else {
        writeDataPieces(screen, text);
    }
    sendWhenFull(screen);
}

std::size_t printableAsciiLength(std::string_view text) { return printableRunLength(text); }

bool writeOverBlanks(ScreenOutput& screen, std::string_view text, std::size_t lead) {
    if (text.empty()) return true;
    const int last = screen.column + static_cast<int>(text.size()) - 1;
    const int firstBlank = screen.column + static_cast<int>(lead);
    if (printableRunLength(text) != text.size()) return false;
    if (firstBlank <= last &&
        (screen.copyIncomplete || !screen.cells.blank(screen.row, firstBlank, last))) {
        return false;
    }
    putPlainRun(screen, text);
    sendWhenFull(screen);
    return true;
}

void echoDisplayUnit(ScreenOutput& screen, const DisplayUnit& unit) {
    putDisplayUnit(screen, unit, echoCharacter);
    sendWhenFull(screen);
}

void echoDataText(ScreenOutput& screen, std::string_view text) {
    while (!text.empty()) {
        const DisplayUnit unit = nextDisplayUnit(text);
        putDisplayUnit(screen, unit, echoCharacter);
        text.remove_prefix(unit.length);
    }
    sendWhenFull(screen);
}

std::size_t echoPlainText(ScreenOutput& screen, std::string_view run) {
    std::size_t echoed = 0;
    while (echoed < run.size() && !screen.sendFailed) {
        echoed += echoPlainPiece(screen, run.substr(echoed));
    }
    return echoed;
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
    sendWhenFull(screen);
}

void writeBell(ScreenOutput& screen) {
    constexpr std::string_view kBell = "\a";
    emit(screen, kBell);
}

void endLine(ScreenOutput& screen) {
    screen.column = 1;
    ++screen.row;
    // The line end itself scrolls the window, so that a row placed later is measured from the
    // window as it then stands.
    if (screen.row > bottomRow(screen)) (void)scrollToCursorRow(screen);
    sendWhenFull(screen);
}

void placeCursor(ScreenOutput& screen) {
    (void)bringCursor(screen);
    sendWhenFull(screen);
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
