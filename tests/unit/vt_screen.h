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

class VtScreen {
  public:
    // A screen of blanks, or of `fill` in every cell (what an earlier program left there). The
    // columns an emoji takes can be set, since terminals disagree on them.
    explicit VtScreen(int columns, int rows, char fill = ' ', int emojiColumns = 2);

    void apply(std::string_view bytes);
    // The window's new size: the cells that still fit are kept, the cursor moved inside.
    void resize(int columns, int rows);

    // Every row as text, its trailing blanks cut, each followed by '\n'.
    std::string text() const;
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
    int emojiColumns_;
    std::vector<Row> cells_;
    int column_ = 1;
    int row_ = 1;
    bool wrapPending_ = false;
    int bells_ = 0;
};
