#include "console/student_row.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/console_screen.h"
#include "console/numbers.h"
#include "console/screen_output.h"

namespace {

// Field columns relative to the row's start column.
constexpr int kNameOffset = 15;
constexpr int kAverageOffset = 33;
constexpr int kMajorOffset = 41;
constexpr int kCityOffset = 48;
constexpr std::size_t kFieldCount = 5;
// A piece of the row: from the ID's column to the end of the longest city at most.
constexpr std::size_t kPieceBytes = kCityOffset + kTextFieldSize;
constexpr std::size_t kIdBytes = 16;
// The longest text that copyShort copies.
constexpr std::size_t kShortCopyLimit = 24;
static_assert(kTextFieldSize <= kShortCopyLimit && kFastAverageTextSize <= kShortCopyLimit &&
              kIdBytes <= kShortCopyLimit);

struct Field {
    int offset;
    std::string_view text;
};

// Copies a text of at most kShortCopyLimit bytes with a few fixed-size moves, which may overlap,
// instead of a call.
void copyShort(char* to, std::string_view text) {
    constexpr std::size_t kEight = 8;
    constexpr std::size_t kFour = 4;
    const char* const from = text.data();
    const std::size_t size = text.size();
    if (size >= kEight) {
        std::memcpy(to, from, kEight);
        if (size > 2 * kEight) std::memcpy(to + kEight, from + kEight, kEight);
        std::memcpy(to + size - kEight, from + size - kEight, kEight);
    } else if (size >= kFour) {
        std::memcpy(to, from, kFour);
        std::memcpy(to + size - kFour, from + size - kFour, kFour);
    } else {
        for (std::size_t i = 0; i < size; ++i)
            to[i] = from[i];
    }
}

// True when field k ends before field k + 1 begins.
bool endsBeforeNext(const Field (&fields)[kFieldCount], std::size_t k) {
    return fields[k].offset + static_cast<int>(fields[k].text.size()) <= fields[k + 1].offset;
}

// Writes fields first to last, each at its own column.
void writeOneByOne(const Field (&fields)[kFieldCount], std::size_t first, std::size_t last,
                   int column, int row) {
    for (std::size_t k = first; k <= last; ++k) {
        gotoxy(column + fields[k].offset, row);
        writeData(fields[k].text);
    }
}

// Writes fields first to last, none of which reaches the next, as one piece with spaces between
// them, when the cells of those spaces are known to be blank; else one by one.
void writePiece(const Field (&fields)[kFieldCount], std::size_t first, std::size_t last, int column,
                int row) {
    char bytes[kPieceBytes];
    std::memset(bytes, ' ', sizeof bytes);
    std::size_t length = 0;
    for (std::size_t k = first; k <= last; ++k) {
        const auto at = static_cast<std::size_t>(fields[k].offset - fields[first].offset);
        copyShort(bytes + at, fields[k].text);
        length = at + fields[k].text.size();
    }
    ScreenOutput& screen = consoleScreen();
    moveCursor(screen, column + fields[first].offset, row);
    if (!writeOverBlanks(screen, std::string_view(bytes, length), fields[first].text.size())) {
        writeOneByOne(fields, first, last, column, row);
    }
}

}  // namespace

void printStudentRow(const StudentRecord& record, int column, int row) {
    char id[kIdBytes];
    const char* const idEnd = std::to_chars(id, id + sizeof id, record.id).ptr;
    char average[kFastAverageTextSize];
    const Field fields[kFieldCount] = {
        {0, std::string_view(id, static_cast<std::size_t>(idEnd - id))},
        {kNameOffset, fieldText(record.name)},
        {kAverageOffset, formatAverage(record.average, average)},
        {kMajorOffset, fieldText(record.major)},
        {kCityOffset, fieldText(record.city)},
    };
    // Fields that do not reach the next one go out together, their gaps as the blanks they
    // cover; a field that the next one overwrites ends its piece, so that every field is sent
    // whole, as it would be one by one. A piece that is not all printable ASCII (whose
    // characters may take fewer columns than bytes) goes field by field.
    for (std::size_t first = 0; first < kFieldCount;) {
        std::size_t last = first;
        while (last + 1 < kFieldCount && endsBeforeNext(fields, last))
            ++last;
        writePiece(fields, first, last, column, row);
        first = last + 1;
    }
}
