#include "commands/name_compare.h"

#include <ostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct NameCase {
    const char* label;
    std::string first;
    std::string second;
    int fullResult;    // compareNames
    int prefixResult;  // comparePrefix
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

// Names given as std::string so that bytes of 128 and above can be written as escapes.
const NameCase kNameCases[] = {
    {"same name in other case", "ali reza", "ALI REZA", 0, 0},
    {"mixed case both sides", "aLi", "AlI", 0, 0},
    {"identical", "Sara", "Sara", 0, 0},
    {"shorter begins the longer", "Sara", "sarah", -1, 0},
    {"longer begun by the shorter", "sarah", "Sara", 1, 0},
    {"AL orders before ALI", "AL", "ALI", -1, 0},
    {"greater first letter", "Bob", "Ann", 1, 1},
    {"smaller first letter", "Ann", "Bob", -1, -1},
    {"difference after a common beginning", "Alireza", "Alina", 1, 1},
    {"empty against a name", "", "Sara", -1, 0},
    {"name against empty", "Sara", "", 1, 0},
    {"both empty", "", "", 0, 0},
    {"hyphen above space", "A-B", "A B", 1, 1},
    {"space below hyphen", "A B", "A-B", -1, -1},
    {"digits are not folded", "a1", "A2", -1, -1},
    {"bracket between the cases is not folded", "a[", "A[", 0, 0},
    // '[' (91) lies above 'Z' (90) but below 'a' (97): after folding it sorts after every letter.
    {"bracket after a folded letter", "[", "z", 1, 1},
    {"at-sign below A", "@", "a", -1, -1},
    {"byte of 128 below the terminator", "Ali\x80", "Ali", -1, 0},
    {"terminator above a byte of 255", "Ali", "Ali\xff", 1, 0},
    {"byte of 200 below every ASCII character", "Ali\xc8", "Ali ", -1, -1},
    {"two high bytes by signed value", "\xff", "\x80", 1, 1},
    {"UTF-8 letters are not folded", "\xc3\xa9", "\xc3\x89", 1, 1},
    // Eight bytes make one word of the comparison: differences on either side of that boundary.
    {"last byte of the first word", "abcdefgh", "ABCDEFGi", -1, -1},
    {"first byte of the second word", "abcdefghI", "ABCDEFGHi", 0, 0},
    {"high byte in the second word", "abcdefgh\x80", "ABCDEFGHa", -1, -1},
    {"eight-byte name begins a nine-byte one", "abcdefgh", "ABCDEFGHI", -1, 0},
    {"sixteen equal bytes then a longer one", "abcdefghijklmnop", "ABCDEFGHIJKLMNOPq", -1, 0},
    {"nineteen bytes differing in the last", "abcdefghijklmnopqrs", "ABCDEFGHIJKLMNOPQRt", -1, -1},
    {"high byte first against terminator", "", "\xff", 1, 0},
};

class NameComparison : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameComparison, FullComparison) {
    const NameCase& c = GetParam();
    EXPECT_EQ(compareNames(c.first.c_str(), c.second.c_str()), c.fullResult) << c.label;
}

TEST_P(NameComparison, PrefixComparison) {
    const NameCase& c = GetParam();
    EXPECT_EQ(comparePrefix(c.first.c_str(), c.second.c_str()), c.prefixResult) << c.label;
}

TEST_P(NameComparison, LeavesOperandsUnchanged) {
    const NameCase& c = GetParam();
    std::string first = c.first;
    std::string second = c.second;
    compareNames(first.data(), second.data());
    comparePrefix(first.data(), second.data());
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
}

// The label as a test name: letters and digits kept, everything else folded into '_'.
std::string caseName(const ::testing::TestParamInfo<NameCase>& info) {
    std::string name = info.param.label;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, NameComparison, ::testing::ValuesIn(kNameCases), caseName);

// A name field read from a foreign file may fill all 20 bytes with no terminator; the comparison
// must stop there and not read the bytes that follow in memory.
struct FieldFollowedByNoise {
    char field[20];
    char noise[8];
};

TEST(NameFieldWithoutTerminator, ComparesItsTwentyBytesOnly) {
    FieldFollowedByNoise full{};
    std::memcpy(full.field, "ABCDEFGHIJKLMNOPQRST", 20);
    std::memcpy(full.noise, "XYZXYZX", 8);
    FieldFollowedByNoise other{};
    std::memcpy(other.field, "abcdefghijklmnopqrst", 20);
    std::memcpy(other.noise, "aaaaaaa", 8);

    EXPECT_EQ(compareNames(full.field, other.field), 0);
    EXPECT_EQ(comparePrefix(full.field, other.field), 0);
    EXPECT_EQ(compareNames(full.field, "abcdefghijklmnopqrst"), 0);
    EXPECT_EQ(compareNames(full.field, "abcdefghijklmnopqrs"), 1);
}

// The comparison walk written out byte by byte, as the reference for the word-wide comparisons:
// signed bytes, ASCII letters folded, the copy cut at the name field's 20 bytes.
std::string referenceCopy(const std::string& text) {
    std::string copy = text.substr(0, std::min<std::size_t>(std::strlen(text.c_str()), 20));
    for (char& c : copy) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return copy;
}

int referenceCompare(const std::string& first, const std::string& second, bool prefixOnly) {
    const std::string a = referenceCopy(first);
    const std::string b = referenceCopy(second);
    for (std::size_t p = 0;; ++p) {
        const char x = p < a.size() ? a[p] : '\0';
        const char y = p < b.size() ? b[p] : '\0';
        if (prefixOnly ? (x == '\0' || y == '\0') : (x == '\0' && y == '\0')) return 0;
        const auto sx = static_cast<signed char>(x);
        const auto sy = static_cast<signed char>(y);
        if (sx != sy) return sx > sy ? 1 : -1;
    }
}

// A text in a heap block of exactly its own size, so that a read past its terminator is caught
// by the address sanitizer.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
    auto block = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    return block;
}

// Bytes where a word-wide comparison could go wrong: the terminator, the edges of both letter
// ranges and their neighbours, DEL, and bytes of 128 and above (negative as signed values).
const char kEdgeBytes[] = {'\0', '\x01', ' ', '@',    'A',    'Z',    '[',    '`',
                           'a',  'z',    '{', '\x7f', '\x80', '\xc3', '\xdf', '\xff'};

// Two names of all lengths up to 21 that agree (up to case) except at one position; that
// position and both bytes there run through every combination of edge bytes.
TEST(WordWideComparison, AgreesWithTheByteWalkAtEveryPosition) {
    const std::string lower = "abcdefghijklmnopqrstu";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTU";
    int checked = 0;
    for (std::size_t length = 1; length <= lower.size(); ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char x : kEdgeBytes) {
                for (const char y : kEdgeBytes) {
                    std::string first = lower.substr(0, length);
                    std::string second = upper.substr(0, length);
                    first[at] = x;
                    second[at] = y;
                    const auto a = exactCopy(first);
                    const auto b = exactCopy(second);
                    ASSERT_EQ(compareNames(a.get(), b.get()),
                              referenceCompare(first, second, false))
                        << "length " << length << " at " << at << " bytes " << int(x) << ' '
                        << int(y);
                    ASSERT_EQ(comparePrefix(a.get(), b.get()),
                              referenceCompare(first, second, true))
                        << "length " << length << " at " << at << " bytes " << int(x) << ' '
                        << int(y);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// Both comparisons against the reference on texts of unequal lengths, of either case, held in
// blocks of their exact size, so that a read past the shorter text's end is caught.
TEST(WordWideComparison, TextsOfUnequalLengthsMatchTheReference) {
    const std::vector<std::string> names = {"",
                                            "a",
                                            "AB",
                                            "abc\x80",
                                            "ABCDEFG",
                                            "abcdefgh",
                                            "ABCDEFGH\xff",
                                            "abcdefghi",
                                            "ABCDEFGHIJKLMNOP",
                                            "abcdefghijklmnopq",
                                            "ABCDEFGHIJKLMNOPQRS",
                                            "Zz",
                                            "\xc3\xa9t\xc3\xa9"};
    for (const std::string& first : names) {
        for (const std::string& second : names) {
            const auto a = exactCopy(first);
            const auto b = exactCopy(second);
            EXPECT_EQ(compareNames(a.get(), b.get()), referenceCompare(first, second, false))
                << '"' << first << "\" against \"" << second << '"';
            EXPECT_EQ(comparePrefix(a.get(), b.get()), referenceCompare(first, second, true))
                << '"' << first << "\" against \"" << second << '"';
        }
    }
}

// Every byte value at every position of two words: only 'a' to 'z' change, and nothing past the
// terminator is touched.
TEST(WordWideComparison, FoldUpperChangesOnlyLowerCaseLettersAtEveryPosition) {
    constexpr std::size_t kTextLength = 17;
    for (int value = 1; value < 256; ++value) {
        for (std::size_t at = 0; at < kTextLength; ++at) {
            char text[kTextLength + 2];
            std::memset(text, '#', kTextLength);
            text[at] = static_cast<char>(value);
            text[kTextLength] = '\0';
            text[kTextLength + 1] = 'q';
            foldUpper(text);
            const char expected =
                static_cast<char>(value >= 'a' && value <= 'z' ? value - 32 : value);
            std::string expectedText(kTextLength, '#');
            expectedText[at] = expected;
            ASSERT_EQ(std::string(text, kTextLength), expectedText) << "byte " << value;
            ASSERT_EQ(text[kTextLength + 1], 'q');
        }
    }
}

TEST(WordWideComparison, FoldUpperFoldsAWholeLongText) {
    std::string text(255, 'm');
    text[254] = 'z';
    foldUpper(text.data());
    EXPECT_EQ(text, std::string(254, 'M') + "Z");
}

TEST(TextHelpers, LengthStopsAtTerminatorOrLimit) {
    EXPECT_EQ(textLength("", 20), 0u);
    EXPECT_EQ(textLength("Sara", 20), 4u);
    EXPECT_EQ(textLength("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20), 20u);
}

TEST(TextHelpers, CopyEndsAtTheFieldsTwentiethByte) {
    const char field[20] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                            'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T'};
    char copy[32];
    std::memset(copy, '#', sizeof copy);
    copyText(field, copy);
    EXPECT_STREQ(copy, "ABCDEFGHIJKLMNOPQRST");
    copyText("al", copy);
    EXPECT_STREQ(copy, "al");
}

TEST(TextHelpers, FoldUpperChangesOnlyAsciiLowercase) {
    char text[] = "az AZ 09 @[`{ \xe1\xff";
    foldUpper(text);
    EXPECT_STREQ(text, "AZ AZ 09 @[`{ \xe1\xff");
}

}  // namespace
