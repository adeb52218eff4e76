#include "console/passing_text.h"

#include <algorithm>
#include <string>

namespace {

bool before(LinePosition a, LinePosition b) {
    return a.row < b.row || (a.row == b.row && a.column < b.column);
}

// The console's cursor, kept while a passing text is drawn elsewhere.
class CursorKept {
  public:
    explicit CursorKept(ScreenOutput& screen)
        : screen_(screen), row_(screen.row), column_(screen.column) {}
    ~CursorKept() {
        screen_.row = row_;
        screen_.column = column_;
    }
    CursorKept(const CursorKept&) = delete;
    CursorKept& operator=(const CursorKept&) = delete;

  private:
    ScreenOutput& screen_;
    int row_;
    int column_;
};

}  // namespace

void blankCells(ScreenOutput& screen, LinePosition from, LinePosition to, int width) {
    const int edge = std::max(screen.width, width);
    for (LinePosition at = from; before(at, to); at = {at.row + 1, 1}) {
        const int last = at.row == to.row ? to.column - 1 : edge;
        if (last < at.column) continue;
        screen.row = at.row;
        screen.column = at.column;
        writeDataText(screen, std::string(static_cast<std::size_t>(last - at.column + 1), ' '));
    }
}

void showPassingText(ScreenOutput& screen, PassingText& passing, LinePosition at,
                     std::string_view text, std::string_view data, PassingLayout layout) {
    blankPassingText(screen, passing);
    const CursorKept kept(screen);
    screen.row = at.row;
    screen.column = at.column;
    if (layout == PassingLayout::kWrapped) {
        writeWrappedText(screen, text);
        echoDataText(screen, data);
    } else {
        writeProgramText(screen, text);
        writeDataText(screen, data);
    }
    passing = {true, at, {screen.row, screen.column}, screen.width};
}

void blankPassingText(ScreenOutput& screen, PassingText& passing) {
    if (!passing.shown) return;
    const CursorKept kept(screen);
    blankCells(screen, passing.from, passing.to, passing.width);
    passing.shown = false;
}
