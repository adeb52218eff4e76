// The writing of the console's output: characters, runs of printable ASCII and program text put
// at the console's cursor and into the copy of the screen, and drawn through the operations that
// startOutput chose: a terminal's, here, or plain text's. The sequences and the sending are in
// screen_sending, the cursor and the scrolling in screen_cursor, the redraw in screen_redraw, the
// plain-text screen in plain_screen.
#include "console/screen_output.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "console/plain_screen.h"
#include "console/screen_cursor.h"
#include "console/screen_redraw.h"
#include "console/screen_sending.h"
#include "text/characters.h"
#include "text/utf8.h"

namespace {

constexpr int kTabWidth = 8;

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

// True when `columns` columns from the cursor lie inside the window.
bool fitsInWindow(const ScreenOutput& screen, int columns) {
    return screen.column + columns - 1 <= screen.width;
}

// Writes one character of one or two columns at the cursor. Past the window's right edge it is
// kept in the copy but not drawn.
void putCharacter(ScreenOutput& screen, std::string_view bytes, int columns = 1) {
    const bool kept = screen.column + columns - 1 <= kKeptColumns;
    if (kept && scrollToCursorRow(screen)) {
        if (fitsInWindow(screen, columns)) screen.ways->showCharacter(screen, bytes, columns);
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
    if (drawn) screen.ways->showMark(screen, bytes);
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
        if (!shown.empty()) screen.ways->showRun(screen, shown);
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
        piece = screen.ways->showEcho(screen, piece);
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

// A terminal draws at its own cursor, brought to the console's first.
void showTerminalCharacter(ScreenOutput& screen, std::string_view bytes, int columns) {
    placeTerminalCursor(screen);
    emit(screen, bytes);
    screen.terminalColumn = screen.column + columns;
    screen.terminalColumnSure = screen.terminalColumnSure && widthAgreed(bytes, columns);
}

void showTerminalMark(ScreenOutput& screen, std::string_view bytes) {
    // Just after its character the mark needs no move. On the window's last column a move would
    // put the terminal's cursor on that character, and the mark over the one before it.
    const bool justAfter = screen.terminalCursorKnown && screen.terminalRow == screen.row &&
                           screen.terminalColumn == screen.column;
    if (!justAfter) placeTerminalCursor(screen);
    emit(screen, bytes);
    // A terminal that does not take it as a combining mark moves on.
    screen.terminalColumnSure = false;
}

void showTerminalRun(ScreenOutput& screen, std::string_view run) {
    placeTerminalCursor(screen);
    emit(screen, run);
    screen.terminalColumn = screen.column + static_cast<int>(run.size());
}

std::string_view showTerminalEcho(ScreenOutput& screen, std::string_view run) {
    placeTerminalCursor(screen);
    const std::size_t pending = screen.pending.size();
    const std::size_t untilFull = kOutputSendSize > pending ? kOutputSendSize - pending : 1;
    const std::string_view shown = run.substr(0, std::min(run.size(), untilFull));
    emit(screen, shown);
    screen.terminalColumn = screen.column + static_cast<int>(shown.size());
    return shown;
}

// A terminal's screen is blanked by its sequence, which leaves its cursor at the top left.
void clearTerminal(ScreenOutput& screen) {
    emit(screen, kClearScreen);
    screen.terminalCursorKnown = true;
    screen.terminalColumnSure = true;
    screen.terminalColumn = 1;
    screen.terminalRow = 1;
}

// A shell prompt that follows a terminal's screen starts on a line of its own.
void finishTerminal(ScreenOutput& screen) {
    if (screen.column > 1 && screen.row >= screen.top) {
        endLine(screen);
        placeCursor(screen);
    }
}

void ringTerminalBell(ScreenOutput& screen) {
    constexpr std::string_view kBell = "\a";
    emit(screen, kBell);
}

}  // namespace

constinit const OutputWays kTerminalScreen = {
    .showCharacter = showTerminalCharacter,
    .showMark = showTerminalMark,
    .showRun = showTerminalRun,
    .showEcho = showTerminalEcho,
    .placeCursor = placeTerminalCursor,
    .scrollSlowly = scrollTerminalSlowly,
    .clear = clearTerminal,
    .finish = finishTerminal,
    .resize = resizeTerminal,
    .redraw = redrawTerminal,
    .bell = ringTerminalBell,
    .onlyCopyShown = false,
};

void startOutput(ScreenOutput& screen, int fd, bool plain, int width, int height) {
    screen = ScreenOutput{};
    screen.fd = fd;
    screen.ways = plain ? &kPlainScreen : &kTerminalScreen;
    screen.width = plain ? kPlainColumns : width;
    screen.height = plain ? kPlainRows : height;
    screen.cells.clear();
}

void clearScreen(ScreenOutput& screen) {
    screen.ways->clear(screen);
    screen.top = 1;
    screen.row = 1;
    screen.column = 1;
    screen.rowShift = 0;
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

void writeBell(ScreenOutput& screen) { screen.ways->bell(screen); }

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
    screen.ways->finish(screen);
    sendOutput(screen);
}

void takeWindowSize(ScreenOutput& screen, int width, int height) {
    screen.ways->resize(screen, width, height);
}

void redrawScreen(ScreenOutput& screen) { screen.ways->redraw(screen); }
