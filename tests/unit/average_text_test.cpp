#include "console/average_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "average_form.h"
#include "console/numbers.h"

namespace {

// What the fast path writes for value, or "(general)" when it leaves the value to the general
// path.
std::string fastForm(float value) {
    char text[kFastAverageTextSize];
    const std::size_t length = fastAverageText(value, text);
    return length == 0 ? "(general)" : std::string(text, length);
}

std::string printfForm(float value) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

float nextUp(float value) { return std::nextafter(value, std::numeric_limits<float>::infinity()); }
float nextDown(float value) {
    return std::nextafter(value, -std::numeric_limits<float>::infinity());
}

struct FastCase {
    float value;
    const char* fast;  // "(general)" where the general path must take the value
};

// The edges of the fast path's range and of its rounding.
const FastCase kFastCases[] = {
    {0.0F, "0"},
    {-0.0F, "-0"},
    {1.0F, "1"},
    {-1.0F, "-1"},
    {17.5F, "17.5"},
    {18.0F, "18"},
    {16.666666F, "16.6667"},
    {0.1F, "0.1"},
    {0.025F, "0.025"},
    {19.975F, "19.975"},
    {10.0F, "10"},
    {100.0F, "100"},
    {1000.0F, "1000"},
    {10000.0F, "10000"},
    {100000.0F, "100000"},
    {0.001F, "0.001"},
    {0.0001F, "0.0001"},
    {123456.0F, "123456"},
    {0.000123457F, "0.000123457"},
    {-0.000123457F, "-0.000123457"},
    // 999999.5 lies exactly between 999999 and 10^6: the tie goes to the even 10^6, which %g
    // writes with an exponent.
    {999999.5F, "(general)"},
    {999999.4375F, "999999"},
    {1e6F, "(general)"},
    {1e-5F, "(general)"},
    // A tie in the sixth digit, rounded to even: 0.0820312 5 exactly.
    {0.08203125F, "0.0820312"},
    {std::numeric_limits<float>::denorm_min(), "(general)"},
    {std::numeric_limits<float>::min(), "(general)"},
    {std::numeric_limits<float>::max(), "(general)"},
    {std::numeric_limits<float>::infinity(), "(general)"},
    {-std::numeric_limits<float>::infinity(), "(general)"},
    {std::numeric_limits<float>::quiet_NaN(), "(general)"},
    {-std::numeric_limits<float>::quiet_NaN(), "(general)"},
};

TEST(FastAverageText, EdgeValues) {
    for (const FastCase& c : kFastCases) {
        EXPECT_EQ(fastForm(c.value), c.fast)
            << "bits " << std::hex << std::bit_cast<std::uint32_t>(c.value);
        // Whichever path takes it, the average reads as %g writes it.
        EXPECT_EQ(formatAverage(c.value), printfForm(c.value)) << c.fast;
    }
}

// Around every power of ten that bounds a decimal exponent, and the 0.0001 boundary where the
// plain form begins: the floats on either side, as %g writes them whenever claimed.
TEST(FastAverageText, NeighboursOfTheExponentBoundaries) {
    const float boundaries[] = {0.0000999995F, 0.0001F, 0.001F,  0.01F,    0.1F,      1.0F,
                                10.0F,         100.0F,  1000.0F, 10000.0F, 100000.0F, 999999.5F};
    for (const float boundary : boundaries) {
        float value = boundary;
        for (int step = 0; step < 4; ++step)
            value = nextDown(value);
        for (int step = 0; step < 8; ++step) {
            for (const float signedValue : {value, -value}) {
                const std::string fast = fastForm(signedValue);
                if (fast != "(general)") {
                    EXPECT_EQ(fast, printfForm(signedValue));
                }
            }
            value = nextUp(value);
        }
    }
    // Just below 0.0001 the rounding to six digits reaches 0.0001 itself: plain form again.
    EXPECT_EQ(fastForm(0.00009999996F), "0.0001");
    EXPECT_EQ(printfForm(0.00009999996F), "0.0001");
    EXPECT_EQ(fastForm(0.0000999999F), "(general)");
}

}  // namespace
