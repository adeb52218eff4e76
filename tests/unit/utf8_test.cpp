// The UTF-8 rules at every boundary: lead bytes, well-formed characters, display widths and the
// cut of a field.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "store/student_record.h"
#include "text/utf8.h"
#include "text/utf8_check.h"

namespace {

TEST(Utf8LeadLength, TellsLeadBytesFromTheRest) {
    struct LeadCase {
        unsigned char byte;
        std::size_t length;
    };
    const LeadCase cases[] = {
        {0x00, 1}, {0x7F, 1},                        // ASCII
        {0x80, 0}, {0xBF, 0},                        // continuation bytes
        {0xC0, 0}, {0xC1, 0},                        // only overlong forms start here
        {0xC2, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},  // two and three bytes
        {0xF0, 4}, {0xF4, 4},                        // four bytes
        {0xF5, 0}, {0xFF, 0},                        // only values past U+10FFFF start here
    };
    for (const LeadCase& c : cases) {
        EXPECT_EQ(utf8LeadLength(c.byte), c.length) << std::hex << int{c.byte};
    }
}

struct DecodeCase {
    const char* label;
    std::string bytes;
    char32_t codePoint;  // 0 when ill-formed
    std::size_t length;  // 0 when ill-formed
    bool unfinished;     // more bytes could still make it well-formed
};

const DecodeCase kDecodeCases[] = {
    {"last ASCII", "\x7f", 0x7F, 1, false},
    {"first of two bytes", "\xc2\x80", 0x80, 2, false},
    {"C1 control C2 9F", "\xc2\x9f", 0x9F, 2, false},
    {"last of two bytes", "\xdf\xbf", 0x7FF, 2, false},
    {"overlong C0", "\xc0\xaf", 0, 0, false},
    {"overlong C1", "\xc1\xbf", 0, 0, false},
    {"first of three bytes", "\xe0\xa0\x80", 0x800, 3, false},
    {"overlong after E0", "\xe0\x9f\xbf", 0, 0, false},
    {"last before the surrogates", "\xed\x9f\xbf", 0xD7FF, 3, false},
    {"first surrogate", "\xed\xa0\x80", 0, 0, false},
    {"last surrogate", "\xed\xbf\xbf", 0, 0, false},
    {"first after the surrogates", "\xee\x80\x80", 0xE000, 3, false},
    {"last of three bytes", "\xef\xbf\xbf", 0xFFFF, 3, false},
    {"first of four bytes", "\xf0\x90\x80\x80", 0x10000, 4, false},
    {"overlong after F0", "\xf0\x8f\xbf\xbf", 0, 0, false},
    {"U+10FFFF", "\xf4\x8f\xbf\xbf", 0x10FFFF, 4, false},
    {"above U+10FFFF after F4", "\xf4\x90\x80\x80", 0, 0, false},
    {"above U+10FFFF from F5", "\xf5\x80\x80\x80", 0, 0, false},
    {"lone continuation", "\x80", 0, 0, false},
    {"last continuation byte kept", "\xe2\x82\xbf", 0x20BF, 3, false},
    {"continuation past BF", "\xe2\x82\xc0", 0, 0, false},
    {"continuation below 80", "\xe2\x28\xa1", 0, 0, false},
    {"lead alone", "\xc3", 0, 0, true},
    {"cut after two of three", "\xe2\x82", 0, 0, true},
    {"cut after three of four", "\xf0\x9f\x98", 0, 0, true},
    {"cut after a bad second byte", "\xe0\x80", 0, 0, false},
    {"cut surrogate", "\xed\xa0", 0, 0, false},
    {"empty", "", 0, 0, false},
    {"only the first character", "\xc3\xa9\xc3\xa9", 0xE9, 2, false},
};

TEST(Utf8Decode, TakesOnlyWellFormedCharacters) {
    for (const DecodeCase& c : kDecodeCases) {
        const Utf8Character character = utf8Decode(c.bytes);
        EXPECT_EQ(character.length, c.length) << c.label;
        if (c.length > 0) {
            EXPECT_EQ(character.codePoint, c.codePoint) << c.label;
        }
        EXPECT_EQ(isUtf8Unfinished(c.bytes), c.unfinished) << c.label;
        // A single character is valid text exactly when it decodes whole.
        if (c.length > 0 && c.length == c.bytes.size()) {
            EXPECT_TRUE(isValidUtf8(c.bytes)) << c.label;
        }
        if (c.length == 0 && !c.bytes.empty()) {
            EXPECT_FALSE(isValidUtf8(c.bytes)) << c.label;
        }
    }
}

TEST(IsValidUtf8, ChecksEveryCharacterOfTheText) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("Zo\xc3\xab \xe4\xb8\xad\xf0\x9f\x98\x80"));
    EXPECT_FALSE(isValidUtf8("Zo\xc3\xab \xe4\xb8"));  // cut at the end
    EXPECT_FALSE(isValidUtf8("ab\xed\xa0\x80z"));      // a surrogate in the middle
    EXPECT_FALSE(isValidUtf8("\xc3\xa9\x80"));         // a stray continuation byte
}

// The first and last code point of every range a terminal draws in 0 or 2 columns.
struct WidthRange {
    char32_t first;
    char32_t last;
    int columns;
};

const WidthRange kWidthRanges[] = {
    {0x0300, 0x036F, 0},   {0x0483, 0x0489, 0},   {0x0591, 0x05BD, 0},   {0x064B, 0x065F, 0},
    {0x0670, 0x0670, 0},   {0x06D6, 0x06DC, 0},   {0x06DF, 0x06E4, 0},   {0x1AB0, 0x1AFF, 0},
    {0x1DC0, 0x1DFF, 0},   {0x200B, 0x200F, 0},   {0x20D0, 0x20FF, 0},   {0xFE00, 0xFE0F, 0},
    {0xFE20, 0xFE2F, 0},   {0x1100, 0x115F, 2},   {0x231A, 0x231B, 2},   {0x2329, 0x232A, 2},
    {0x23E9, 0x23EC, 2},   {0x2E80, 0x303E, 2},   {0x3041, 0x4DBF, 2},   {0x4E00, 0x9FFF, 2},
    {0xA000, 0xA4CF, 2},   {0xA960, 0xA97F, 2},   {0xAC00, 0xD7A3, 2},   {0xF900, 0xFAFF, 2},
    {0xFE30, 0xFE4F, 2},   {0xFF00, 0xFF60, 2},   {0xFFE0, 0xFFE6, 2},   {0x1F300, 0x1F64F, 2},
    {0x1F900, 0x1F9FF, 2}, {0x20000, 0x2FFFD, 2}, {0x30000, 0x3FFFD, 2},
};

// The width of a character by the table above.
int expectedWidth(char32_t codePoint) {
    for (const WidthRange& range : kWidthRanges) {
        if (codePoint >= range.first && codePoint <= range.last) return range.columns;
    }
    return 1;
}

TEST(Utf8DisplayWidth, ChangesExactlyAtTheEdgesOfEachRange) {
    for (const WidthRange& range : kWidthRanges) {
        // Both ends, and the characters just outside (one column, unless another range starts).
        for (const char32_t codePoint :
             {char32_t(range.first - 1), range.first, range.last, char32_t(range.last + 1)}) {
            EXPECT_EQ(utf8DisplayWidth(codePoint), expectedWidth(codePoint))
                << std::hex << static_cast<std::uint32_t>(codePoint);
        }
    }
    EXPECT_EQ(expectedWidth(0x0300 - 1), 1);  // the table itself is not all ranges
}

constexpr std::size_t kFieldBytes = kTextFieldSize - 1;

// A character of each length, its bytes ending at byte 17 to 21 of the text (counted from 1):
// it is kept when it ends within the 19 bytes of a field, else dropped whole.
TEST(Utf8CutLength, KeepsOrDropsACharacterWholeAtTheNineteenByteCut) {
    for (const std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
        for (std::size_t end = 17; end <= 21; ++end) {
            const std::size_t start = end - character.size();
            const std::string text = std::string(start, 'a') + character + "bbbbb";
            const std::size_t expected = end <= kFieldBytes ? kFieldBytes : start;
            EXPECT_EQ(utf8CutLength(text, kFieldBytes), expected)
                << character.size() << "-byte character ending at byte " << end;
            char field[kTextFieldSize];
            keepFieldText(field, text);
            EXPECT_EQ(std::string(field, kTextFieldSize),
                      text.substr(0, expected) + std::string(kTextFieldSize - expected, '\0'))
                << character.size() << "-byte character ending at byte " << end;
        }
    }
}

TEST(Utf8CutLength, KeepsShortTextWholeAndCutsOtherBytesAtTheLimit) {
    struct CutCase {
        const char* label;
        std::string text;
        std::size_t length;
    };
    const CutCase cases[] = {
        {"empty", "", 0},
        {"exactly 19 bytes", std::string(19, 'a'), 19},
        {"19 bytes ending in a lead byte", std::string(18, 'a') + "\xe2", 19},
        {"ASCII past the limit", std::string(25, 'a'), 19},
        {"stray continuation bytes across the cut", std::string(15, 'a') + "\x80\x80\x80\x80\x80",
         19},
        {"a lead byte after the cut", std::string(19, 'a') + "\xc3\xa9", 19},
        {"a lead byte whose character is already broken", std::string(18, 'a') + "\xe2z", 19},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(utf8CutLength(c.text, kFieldBytes), c.length) << c.label;
    }
}

// Each byte of a control character, and each byte that starts no character, is written \xHH; every
// other character stays as it is, wide ones and accents included.
TEST(QuoteControlCharacters, QuotesTheBytesThatCouldActOnATerminal) {
    struct QuoteCase {
        std::string text;
        std::string quoted;
    };
    const QuoteCase cases[] = {
        {"stud.dat", "stud.dat"},
        {"r\x1b[31m.dat", "r\\x1b[31m.dat"},
        {"a\tb\nc\x7f", "a\\x09b\\x0ac\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},
        {"lone\x9b", "lone\\x9b"},
        {"Zo\xc3\xab \xe6\x9d\x8e \xf0\x9f\x99\x82", "Zo\xc3\xab \xe6\x9d\x8e \xf0\x9f\x99\x82"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const QuoteCase& c : cases)
        EXPECT_EQ(quoteControlCharacters(c.text), c.quoted) << c.quoted;
}

// Control characters become U+FFFD, C1 ones included; a byte that starts no character is left for
// replaceInvalidUtf8, and the text after it is still repaired.
TEST(ReplaceControlCharacters, ReplacesEachControlCharacterWhole) {
    struct ReplaceCase {
        std::string text;
        std::string replaced;
    };
    const ReplaceCase cases[] = {
        {"Sara", "Sara"},
        {"a\tb\x7f",
         "a\xef\xbf\xbd"
         "b\xef\xbf\xbd"},
        {"c1\xc2\x9b"
         "2J",
         "c1\xef\xbf\xbd"
         "2J"},
        {"Zo\xc3\xab", "Zo\xc3\xab"},
        {"lone\xff\x1b"
         "x",
         "lone\xff\xef\xbf\xbd"
         "x"},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(replaceControlCharacters(c.text), c.replaced) << quoteControlCharacters(c.text);
}

}  // namespace
