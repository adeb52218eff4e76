// The one grammar of a decimal number (text/decimal_number.h), as the form, import and edit read
// it: where a number ends, whether a whole text is one, and its value.

#include <cfloat>
#include <cmath>
#include <string_view>

#include <gtest/gtest.h>

#include "text/decimal_number.h"

namespace {

struct NumberCase {
    std::string_view text;
    std::size_t end;  // where the number that starts the text ends; 0 for none
    float value;      // of the number's part of the text, when there is one
};

const NumberCase kNumbers[] = {
    {"17.5", 4, 17.5F},
    {"-0.25", 5, -0.25F},
    {"+3", 2, 3.0F},
    {".5", 2, 0.5F},
    {"5.", 2, 5.0F},
    {"14,5", 4, 14.5F},  // a comma that a digit follows is the point
    {",5", 2, 0.5F},     // ... with or without digits before it
    {"-,25", 4, -0.25F},
    {"+,5e1", 5, 5.0F},
    {"-3,25e1", 7, -32.5F},
    {"14,", 2, 14.0F},  // no digit after the comma: the number ends before it
    {"14, 5", 2, 14.0F},
    {"5,e3", 1, 5.0F},
    {"1,2,3", 3, 1.2F},  // one point only
    {"1,234.5", 5, 1.234F},
    {"1.5,5", 3, 1.5F},
    {"1.2.3", 3, 1.2F},
    {"1e3", 3, 1000.0F},
    {"2.5E-1", 6, 0.25F},
    {"1.e+5", 5, 100000.0F},
    {"1e", 1, 1.0F},  // an exponent counts only when digits follow it
    {"1e+", 1, 1.0F},
    {"1e2e3", 3, 100.0F},
    {"12/3", 2, 12.0F},
    {"", 0, 0},
    {".", 0, 0},  // a point or a comma alone is no number
    {",", 0, 0},
    {",e5", 0, 0},
    {"+.e5", 0, 0},
    {"e5", 0, 0},
    {"+", 0, 0},
    {"-e5", 0, 0},
    {" 5", 0, 0},  // no blanks
    {"abc", 0, 0},
    {"nan", 0, 0},  // only digits: no words
    {"inf", 0, 0},
    {"0x10", 1, 0.0F},
};

TEST(DecimalNumber, EndsWhereTheGrammarEnds) {
    for (const NumberCase& c : kNumbers) {
        EXPECT_EQ(decimalNumberEnd(c.text, 0), c.end) << '"' << c.text << '"';
        EXPECT_EQ(isDecimalNumber(c.text), c.end != 0 && c.end == c.text.size())
            << '"' << c.text << '"';
        if (c.end == 0) continue;
        const DecimalValue number = decimalValue(c.text.substr(0, c.end));
        EXPECT_EQ(number.value, c.value) << '"' << c.text << '"';
        EXPECT_TRUE(number.inRange) << '"' << c.text << '"';
    }
}

TEST(DecimalNumber, StartsWhereItIsAsked) {
    EXPECT_EQ(decimalNumberEnd("id ,5 x", 3), 5U);
    EXPECT_EQ(decimalNumberEnd("id x", 3), 3U);
    EXPECT_EQ(decimalNumberEnd("a5,", 1), 2U);
}

struct RangeCase {
    std::string_view text;
    float value;  // strtof's
};

TEST(DecimalNumber, SaysWhenAValueIsBeyondTheFloat) {
    const RangeCase cases[] = {
        {"1e39", INFINITY},   {"-1e39", -INFINITY}, {"+1e39", INFINITY},
        {"1,5e39", INFINITY}, {"1e-50", 0.0F},
    };
    for (const RangeCase& c : cases) {
        const DecimalValue number = decimalValue(c.text);
        EXPECT_FALSE(number.inRange) << '"' << c.text << '"';
        EXPECT_EQ(number.value, c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(decimalValue("3.4028235e38").value, FLT_MAX);
    EXPECT_TRUE(decimalValue("3.4028235e38").inRange);
}

}  // namespace
