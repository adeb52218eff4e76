// The console's copy of the screen: rows of plain text kept as bytes, turned into cells when
// another character reaches them or they are read, and slots reused by later rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_cells.h"

namespace {

constexpr std::string_view kWide = "\xe4\xb8\xad";       // a two-column character
constexpr std::string_view kAcute = "\xcc\x81";          // a combining mark
constexpr std::string_view kTwoByteLetter = "\xc3\xa9";  // e with an acute, one character

// The cells of plain text, a space being a blank cell.
std::vector<Cell> plainCells(std::string_view text) {
    std::vector<Cell> cells;
    // Each byte becomes a cell of its own, so the text has to be ASCII: a character of several
    // bytes would be split over several cells.
    for (const char byte : text)
        cells.push_back(packCell(std::string_view(&byte, 1)));
    return cells;
}

// Copies the span into a vector so that the comparison covers the row's length as well as its
// cells. A row that is no longer kept gives an empty vector.
std::vector<Cell> rowOf(const ScreenCells& screen, int row) {
    const std::span<const Cell> cells = screen.row(row);
    return {cells.begin(), cells.end()};
}

struct CellsCase {
    const char* label;
    std::function<void(ScreenCells&)> write;
    int row;
    // The length counts too: a blank stored past the row's last text would make the case fail.
    std::vector<Cell> expected;
};

TEST(ScreenCells, KeepsWhatWasWrittenWhicheverWayTheRowIsStored) {
    std::vector<Cell> wideOverPlain = plainCells("ab  ");
    // Columns count from 1 and this vector from 0, so columns 3 and 4 of the row are indexes 2 and
    // 3; the two spaces above only make room for them.
    wideOverPlain[2] = packCell(kWide);
    wideOverPlain[3] = kWideTail;
    std::vector<Cell> marked = plainCells("ab");
    marked[1] = packCell(std::string("b").append(kAcute));
    const CellsCase cases[] = {
        {"runs with a gap between them",
         [](ScreenCells& s) {
             s.setRun(1, 1, "ID");
             // The first run ends at column 2 and this one starts at 6, so columns 3 to 5 have to
             // read as blanks though nothing wrote them.
             s.setRun(1, 6, "Sara");
         },
         1, plainCells("ID   Sara")},
        {"a run over an earlier one",
         [](ScreenCells& s) {
             s.setRun(1, 1, "abcdef");
             s.setRun(1, 3, "X Y");
         },
         1, plainCells("abX Yf")},
        {"single cells, a blank past the end stores nothing",
         [](ScreenCells& s) {
             s.set(1, 2, packCell("q"));
             s.set(1, 5, kBlankCell);
         },
         1, plainCells(" q")},
        {"a wide character after plain text",
         [](ScreenCells& s) {
             s.setRun(1, 1, "ab");
             s.set(1, 3, packCell(kWide));
             s.set(1, 4, kWideTail);
         },
         1, wideOverPlain},
        {"a combining mark on plain text",
         [](ScreenCells& s) {
             s.setRun(1, 1, "ab");
             s.combine(1, 2, kAcute);
         },
         1, marked},
        {"a slot reused for a row that gets only a blank holds nothing",
         [](ScreenCells& s) {
             s.setRun(1, 1, "older");
             // Rows that are kRowsKept apart share a slot. The blank alone has to drop the five
             // older letters, and it adds no cell itself.
             s.set(1 + kRowsKept, 5, kBlankCell);
         },
         1 + kRowsKept,
         {}},
        // Two bytes of a character and two of a mark fill the cell: a second mark finds no room.
        {"a mark that fills its character's cell, then one too many",
         [](ScreenCells& s) {
             s.set(1, 1, packCell(kTwoByteLetter));
             s.combine(1, 1, kAcute);
             s.combine(1, 1, kAcute);
         },
         1,
         {packCell(std::string(kTwoByteLetter).append(kAcute))}},
        {"a run over the right half of a wide character",
         [](ScreenCells& s) {
             s.set(1, 1, packCell(kWide));
             s.set(1, 2, kWideTail);
             s.setRun(1, 2, "xy");
         },
         1, plainCells(" xy")},  // its left half goes with its right half
        {"a row read, then written further",
         [](ScreenCells& s) {
             s.setRun(1, 1, "ab");
             (void)s.row(1);
             // The read has already turned the row into cells, so this run joins cells, not bytes,
             // and the skipped column 3 becomes a blank.
             s.setRun(1, 4, "c");
         },
         1, plainCells("ab c")},
        {"a plain slot reused: nothing of the older row shows",
         [](ScreenCells& s) {
             s.setRun(1, 1, "older row, long");
             s.setRun(1 + kRowsKept, 1, "new");
             // Columns 4 to 7 are skipped here; the older row had "er r" there, which would show
             // if the slot kept its bytes.
             s.setRun(1 + kRowsKept, 8, "x");
         },
         1 + kRowsKept, plainCells("new    x")},
        {"a slot reused after its row was turned into cells",
         [](ScreenCells& s) {
             s.setRun(1, 1, "plain first");
             s.set(1, 13, packCell(kWide));
             // Column 13, where the wide character stood, lies in the gap before this run and must
             // come out blank.
             s.setRun(1 + kRowsKept, 14, "z");
         },
         1 + kRowsKept, plainCells("             z")},
        {"a run past the columns kept as bytes: the row goes into cells",
         [](ScreenCells& s) {
             s.setRun(1, 1, "ab");
             // Starts on the last column kept as bytes and ends two columns past it, so the row
             // cannot stay plain.
             s.setRun(1, static_cast<int>(kPlainRowBytes), "xyz");
             s.set(1, 3, packCell("c"));
         },
         1, plainCells("abc" + std::string(kPlainRowBytes - 4, ' ') + "xyz")},
        {"a row cleared away",
         [](ScreenCells& s) {
             s.setRun(1, 1, "gone");
             s.clear();
             s.setRun(1, 3, "k");
         },
         1, plainCells("  k")},
    };
    for (const CellsCase& c : cases) {
        // A fresh screen for each case, since rows left by an earlier one would change which slots
        // are in use.
        ScreenCells screen;
        c.write(screen);
        EXPECT_EQ(rowOf(screen, c.row), c.expected) << c.label;
    }
}

TEST(ScreenCells, ForgetsRowsOlderThanTheLastKept) {
    ScreenCells screen;
    screen.setRun(1, 1, "first");
    screen.setRun(1 + kRowsKept, 1, "last");
    EXPECT_EQ(screen.firstRow(), 2);
    EXPECT_TRUE(screen.row(1).empty());
    // Row 1 shares its slot with the newest row, so this write has to be ignored; stored, it would
    // replace "last", which the next line checks.
    screen.setRun(1, 1, "too old");
    EXPECT_EQ(rowOf(screen, 1 + kRowsKept), plainCells("last"));
}

}  // namespace
