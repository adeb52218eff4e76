// A small terminal for the console's tests: it applies what the console sends to a grid of
// cells, as xterm does, so that a test compares the screen a terminal would show rather than the
// bytes that drew it. It knows text in UTF-8, CR, LF (a scroll from the last row), BEL, and
// ESC [ row ; column H, ESC [ n C and ESC [ 2 J; any other sequence throws
// std::invalid_argument. A character written in the last column leaves the cursor there and
// wraps before the next one, as xterm's autowrap does.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The columns a terminal gives the characters whose width terminals disagree on.
struct VtWidths {
    int emoji = 2;
    int mark = 0;  // a combining mark: on the character before it, or a cell of its own
};

// What VtScreen::text gives for a screen of `rows` rows that shows these texts on these rows
// (counted from 1) and is blank elsewhere.
std::string screenText(int rows, const std::vector<std::pair<int, std::string>>& shown);

class VtScreen {
  public:
    // A screen of blanks, or of `fill` in every cell (what an earlier program left there).
    explicit VtScreen(int columns, int rows, char fill = ' ', VtWidths widths = {});

    void apply(std::string_view bytes);
    // The window's new size: the cells that still fit are kept, the cursor moved inside.
    void resize(int columns, int rows);

    // Every row as text, its trailing blanks cut, each followed by '\n'.
    std::string text() const;
    // What the cell at (column, row), counted from 1, holds: its character and any marks on it,
    // "" for the right half of a wide character.
    std::string cell(int column, int row) const;
    // The cursor's (column, row), counted from 1.
    std::pair<int, int> cursor() const { return {column_, row_}; }
    int bells() const { return bells_; }

  private:
    // A cell holds a character and any marks on it; the right half of a wide character is "".
    using Row = std::vector<std::string>;

    void put(std::string_view character);
    void lineFeed();
    void control(std::string_view parameters, char final);
    void blankWideHalves(int column);
    int widthOf(char32_t code) const;

    int columns_;
    int rows_;
    VtWidths widths_;
    std::vector<Row> cells_;
    int column_ = 1;
    int row_ = 1;
    bool wrapPending_ = false;
    int bells_ = 0;
};
