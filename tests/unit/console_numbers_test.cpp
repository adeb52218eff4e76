// Number forms of the console: the average's text and the numeric answers read from input.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "average_form.h"
#include "console/console.h"
#include "console/numbers.h"
#include "console_fixture.h"

namespace {

struct AverageFormCase {
    float value;
    const char* text;
};

TEST(WriteAverage, UsesTheGeneralFormWithSixDigits) {
    const AverageFormCase cases[] = {
        {17.5F, "17.5"},       {18.0F, "18"},       {16.666666F, "16.6667"},
        {0.0F, "0"},           {-3.25F, "-3.25"},   {1234567.0F, "1.23457e+06"},
        {123456.0F, "123456"}, {0.0001F, "0.0001"}, {0.00001F, "1e-05"},
        {20.0F, "20"},         {19.75F, "19.75"},   {FLT_MAX, "3.40282e+38"},
    };
    for (const AverageFormCase& c : cases) {
        EXPECT_EQ(formatAverage(c.value), c.text) << c.text;
    }
}

TEST(WriteAverage, MatchesTheStandardGeneralConversionForEveryKindOfFloat) {
    std::mt19937 random(20261221);
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        char expected[64];
        (void)std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
        ASSERT_EQ(formatAverage(value), expected) << "bits " << std::hex << bits;
    }
}

TEST(WriteAverage, ShowsNonNumbersAsText) {
    EXPECT_EQ(formatAverage(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(formatAverage(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(formatAverage(std::nanf("")), "nan");
}

struct IntegerCase {
    const char* input;
    std::int32_t value;
};

TEST(ReadInteger, TakesASignedNumberFromTheNextNonBlankLine) {
    const IntegerCase cases[] = {
        {"42\n", 42},
        {"-17\n", -17},
        {"+8\n", 8},
        {"   8343000   \n", 8343000},
        {"\n\n  \n12\n", 12},  // blank lines are skipped
        {"2 students\n", 2},   // the rest of the line is discarded
        {"12abc\n", 12},
        {"abc\n", 0},  // not a number
        {"- 5\n", 0},  // a sign alone is not a number
        {"2147483647\n", 2147483647},
        {"2147483648\n", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648\n", std::numeric_limits<std::int32_t>::min()},
        {"-99999999999999999999\n", std::numeric_limits<std::int32_t>::min()},
        {"99999999999999999999999999\n", std::numeric_limits<std::int32_t>::max()},
        {"0007\n", 7},
        {" 0x10\n", 0},  // decimal only: the x ends the number
        {"12/3\n", 12},
        {"\t-0\n", 0},
        {"+-5\n", 0},
        {"-21474836470\n", std::numeric_limits<std::int32_t>::min()},
        {"21474836470\n", std::numeric_limits<std::int32_t>::max()},
        {"-2147483649\n", std::numeric_limits<std::int32_t>::min()},
        {"35", 35},           // a last line without its line end
        {"\v\f\r 12\n", 12},  // control keys typed before the number are not part of it
        {"-\n", 0},
        {"--5\n", 0},
    };
    for (const IntegerCase& c : cases) {
        ConsoleInput console(c.input);
        EXPECT_EQ(readInteger(), c.value) << '"' << c.input << '"';
    }
}

TEST(ReadInteger, LeavesTheNextLineForTheNextRead) {
    ConsoleInput console("3 and more\nAli\n");
    EXPECT_EQ(readInteger(), 3);
    EXPECT_EQ(readLine(), "Ali");
}

TEST(ReadInteger, EndOfInputEndsTheConsoleForEveryLaterRead) {
    for (const char* input : {"", "\n\n   \n", "  "}) {
        ConsoleInput console(input);
        EXPECT_THROW(readInteger(), ConsoleEnded) << '"' << input << '"';
        // Every later read throws at once.
        EXPECT_THROW(getch(), ConsoleEnded);
        EXPECT_THROW(readLine(), ConsoleEnded);
        EXPECT_THROW(readAverage(), ConsoleEnded);
        EXPECT_THROW(readInteger(), ConsoleEnded);
    }
}

struct AverageCase {
    const char* input;
    float value;
};

TEST(ReadAverage, TakesADecimalNumberWithFractionAndExponent) {
    const AverageCase cases[] = {
        {"17.5\n", 17.5F},
        {"-0.25\n", -0.25F},
        {"+3\n", 3.0F},
        {".5\n", 0.5F},
        {"5.\n", 5.0F},
        {"1e3\n", 1000.0F},
        {"2.5E-1\n", 0.25F},
        {"1e\n", 1.0F},  // an exponent without digits is not part of the number
        {"\n\n19.75 points\n", 19.75F},
        {"abc\n", 0.0F},
        {"nan\n", 0.0F},  // only decimal numbers count
        {"inf\n", 0.0F},
        {"0x10\n", 0.0F},
        {"1e39\n", FLT_MAX},  // beyond the float range: clamped
        {"-1e39\n", -FLT_MAX},
        {"1e-50\n", 0.0F},
        {"1e+5\n", 100000.0F},
        {"1.e+5\n", 100000.0F},
        {"2.5e-1x\n", 0.25F},
        {"1e+\n", 1.0F},  // a signed exponent without digits is left out too
        {"12/3\n", 12.0F},
        {" 0x10\n", 0.0F},
        {"-.5\n", -0.5F},
        {".\n", 0.0F},  // a point alone is not a number
        {"+.e5\n", 0.0F},
        {"e5\n", 0.0F},
        {"\t 3.25\n", 3.25F},
        {"14,5\n", 14.5F},  // a comma between digits is the decimal point
        {"-3,25e1\n", -32.5F},
        {"1,2,3\n", 1.2F},
        {"14,\n", 14.0F},  // not between digits: the number ends before it
        {"14, 5\n", 14.0F},
        {",5\n", 0.5F},  // a comma that digits follow is the point, as in import and edit
        {"-,25\n", -0.25F},
        {"1.5,5\n", 1.5F},
        {"\v\f\r 1.5\n", 1.5F},
        {"+1e39\n", FLT_MAX},
        {"+1e-50\n", 0.0F},
        {"1.2.3\n", 1.2F},
        {"1e2e3\n", 100.0F},
        {"-e5\n", 0.0F},
        {"+\n", 0.0F},
        {"1E+2\n", 100.0F},
        {"-1.5e-1\n", -0.15F},
    };
    for (const AverageCase& c : cases) {
        ConsoleInput console(c.input);
        EXPECT_EQ(readAverage(), c.value) << '"' << c.input << '"';
    }
}

struct LineCase {
    const char* input;
    const char* line;
};

// Each input, read as one line, gives its line.
template <std::size_t N>
void expectLines(const LineCase (&cases)[N], bool decodeKeys = false) {
    for (const LineCase& c : cases) {
        ConsoleInput console(c.input, decodeKeys);
        EXPECT_EQ(readLine(), c.line) << '"' << c.input << '"';
    }
}

TEST(ReadLine, EditsTheLineAsTyped) {
    const LineCase cases[] = {
        {"Sara\n", "Sara"},
        {"Sarx\bah\n", "Sarah"},
        {"ab\x7f\x7f\x7fz\n", "z"},  // DEL erases too, never past the start
        {"a\tb\x01"
         "c\n",
         "abc"},                     // other control keys are not stored
        {"Ali\xc3\xa9\b\n", "Ali"},  // Backspace removes a whole UTF-8 character
        {"\xe2\x82\n", "\xe2\x82"},  // an unfinished character is kept as typed
        {"x\xe2\x82\b\n", "x"},      // ... and erased whole
        {"last", "last"},
        {"\xe4\xb8\xad\xe6\x96\x87\bx\n", "\xe4\xb8\xadx"},  // a wide character is erased whole
        {"ae\xcc\x81\b\n", "a"},                             // ... and a mark with its character
    };
    expectLines(cases);
}

TEST(ReadLine, IgnoresKeySequencesFromAKeyboardButNotTheKeysAfterThem) {
    const LineCase cases[] = {
        {"x\x1b[Ay\r", "xy"},      // an arrow key
        {"x\x1b[3~y\r", "xy"},     // Delete: its digit is not typed
        {"x\x1bOPy\r", "xy"},      // F1
        {"ab\x1b\r", "ab"},        // Esc, then Enter ends the line
        {"ab\x1b\x7f\r", "a"},     // Esc, then Backspace erases
        {"a\x1b\x1b[Cb\r", "ab"},  // Esc, then a sequence
        {"a\x1b[1;\rb\n", "a"},    // a sequence cut short by Enter
    };
    expectLines(cases, true);
}

struct KeyboardNumberCase {
    const char* label;
    const char* keys;
    bool average;
    double value;  // holds every float and every 32-bit integer exactly
    std::size_t bells;
};

// At a keyboard a numeric answer is a number: every key is taken, Enter on what is not a number
// rings the bell and waits, an empty Enter is skipped as a blank line.
TEST(NumbersAtAKeyboard, AreTakenOnlyWhenTheyAreNumbers) {
    const KeyboardNumberCase cases[] = {
        {"three-oh: refused at Enter, the input's end taking it as ever", "3O\r", false, 3, 1},
        {"letters refused at Enter, erased, an empty Enter skipped", "abc\r\x15\r7\r", false, 7, 1},
        {"a trailing word refused at Enter, then erased", "8343010 is\r\x17\r", false, 8343010, 1},
        {"past the range: rung, then mended", "99999999999\r\x7f\x7f\r", false, 999999999, 1},
        {"the lowest 32-bit value", "-2147483648\r", false, -2147483648.0, 0},
        {"a decimal comma", "14,5\r", true, 14.5F, 0},
        {"a point and a comma: rung, the comma erased", "1.2,5\r\x1b[D\x7f\r", true, 1.25F, 1},
        {"a point refused in an ID at Enter, then erased", "17.5\r\x7f\x7f\r", false, 17, 1},
    };
    for (const KeyboardNumberCase& c : cases) {
        ConsoleInput console(c.keys, true);
        const double value =
            c.average ? static_cast<double>(readAverage()) : static_cast<double>(readInteger());
        EXPECT_EQ(value, c.value) << c.label;
        consoleClose();
        const std::string sent = console.sent();
        EXPECT_EQ(static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '\a')), c.bells)
            << c.label;
    }
}

// From a pipe nothing is refused and no bell is sent, and a plain output never carries one.
TEST(NumbersAtAKeyboard, NoBellFromAPipeOrToAPlainOutput) {
    {
        ConsoleInput piped("3O\nabc\n");
        EXPECT_EQ(readInteger(), 3);
        EXPECT_EQ(readInteger(), 0);
        consoleClose();
        EXPECT_EQ(piped.sent().find('\a'), std::string::npos);
    }
    ConsoleInput plain("3O\r", true, false);
    EXPECT_EQ(readInteger(), 3);
    consoleClose();
    const std::string sent = plain.sent();
    EXPECT_EQ(sent.find('\a'), std::string::npos);
    EXPECT_NE(sent.find("3O\n"), std::string::npos);
}

// Up and Down recall the earlier answers to the same question only, and a text answer at a
// keyboard takes no character past its limit.
TEST(ReadLineAtAKeyboard, KeepsAHistoryPerQuestionAndALimit) {
    ConsoleInput console("CS\rMath\r\x1b[A\x1b[A\r\x1b[A\rabcdef\r", true);
    EXPECT_EQ(readLine("Major: "), "CS");
    EXPECT_EQ(readLine("Major: "), "Math");
    EXPECT_EQ(readLine("Major: "), "CS");
    EXPECT_EQ(readLine("City: "), "");  // nothing was answered to this question before
    EXPECT_EQ(readLine("City: ", 4), "abcd");
}

}  // namespace
