#include "commands/name_compare.h"

#include <ostream>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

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
