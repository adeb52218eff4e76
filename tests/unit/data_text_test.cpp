// Text from data reaches the terminal only as printable characters: every control byte and
// every byte outside a well-formed UTF-8 character is shown as one '?'.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "text/display_units.h"
#include "text/utf8.h"

namespace {

// Runs strings through the real console code into an in-memory file and compares the bytes sent
// with what a terminal should receive. A separate table checks column widths by calling the width
// function directly, with no console open.
constexpr std::string_view kClear = "\x1b[H\x1b[2J";

// The bytes the console sends for `text` written as data on a cleared screen.
std::string shownAs(std::string_view text) {
    const int input = open("/dev/null", O_RDONLY);
    const int output = memfd_create("screen", 0);
    // The setting is on only around consoleOpen, yet the clear sequence is still expected from
    // clrscr below, so the test relies on the console taking it at opening.
    consoleSendTerminalSequences(true);  // the bytes a terminal would get
    consoleOpen(input, output);
    consoleSendTerminalSequences(false);
    clrscr();
    writeData(text);
    writeLineEnd();
    consoleClose();
    // Seeking to the end yields the number of bytes sent; pread then reads from offset 0 whatever
    // the file position is.
    std::string sent(static_cast<std::size_t>(lseek(output, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(output, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    close(input);
    close(output);
    EXPECT_EQ(sent.substr(0, kClear.size()), kClear);
    return sent.substr(kClear.size());
}

struct DataCase {
    const char* label;
    std::string text;
    std::string shown;
};

const DataCase kDataCases[] = {
    {"plain", "Sara", "Sara"},
    {"control bytes", "a\tb\nc\x1b[2Jd", "a?b?c?[2Jd"},
    {"delete", "x\x7fy", "x?y"},
    {"two-byte character", "Ren\xc3\xa9", "Ren\xc3\xa9"},
    {"three- and four-byte characters", "\xe2\x82\xac\xf0\x9f\x98\x80",
     "\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"C1 control",
     "a\xc2\x9b"
     "b",
     "a??b"},
    {"first C1 control", "\xc2\x80", "??"},
    {"last C1 control", "\xc2\x9f", "??"},
    {"no-break space after the C1 range", "\xc2\xa0", "\xc2\xa0"},
    {"U+07FF, the last two-byte character", "\xdf\xbf", "\xdf\xbf"},
    {"U+10FFFF", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"overlong after E0", "\xe0\x9f\xbf", "???"},
    {"character cut by a letter", "\xe2\x82z", "??z"},
    {"lone continuation byte", "a\x80z", "a?z"},
    {"overlong form", "\xc0\xaf", "??"},
    {"surrogate", "\xed\xa0\x80", "???"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
    {"character cut off at the end", "ab\xe2\x82", "ab??"},
    {"lead byte at the end", "Q\xc3", "Q?"},
    {"lead byte before ASCII",
     "\xc3"
     "A",
     "?A"},
};

TEST(WriteData, ShowsOnlyPrintableCharacters) {
    for (const DataCase& c : kDataCases) {
        EXPECT_EQ(shownAs(c.text), c.shown + "\r\n") << c.label;
    }
}

// What the entry form stores of an answer is the text as the row shows it.
TEST(ScreenText, IsWhatWriteDataShows) {
    for (const DataCase& c : kDataCases) {
        EXPECT_EQ(screenText(c.text), c.shown) << c.label;
    }
}

TEST(CharacterColumns, FollowTheTerminalsWidths) {
    struct WidthCase {
        char32_t codePoint;
        int columns;
    };
    const WidthCase cases[] = {
        {U'A', 1},          {U'\u00e9', 1}, {U'\u0634', 1},  // Latin, Arabic script
        {U'\u4e2d', 2},     {U'\uac00', 2}, {U'\uff21', 2},  // CJK, Hangul, full-width forms
        {U'\U0001F600', 2},                                  // emoji
        {U'\u0301', 0},     {U'\u064b', 0}, {U'\u200d', 0},  // combining marks, zero-width joiner
    };
    for (const WidthCase& c : cases) {
        // The cast prints the code point as a number, since C++20 deletes stream output of
        // char32_t to a narrow stream.
        EXPECT_EQ(utf8DisplayWidth(c.codePoint), c.columns)
            << std::hex << static_cast<std::uint32_t>(c.codePoint);
    }
}

}  // namespace
