#include "console/average_text.h"

#include <bit>
#include <cstdint>
#include <iterator>

namespace {

// The fields of a single-precision float.
constexpr int kFractionBits = 23;
constexpr std::uint32_t kFractionMask = (1U << kFractionBits) - 1;
constexpr std::uint32_t kImplicitBit = 1U << kFractionBits;
constexpr std::uint32_t kExponentMask = 0xFF;
constexpr int kExponentBias = 127;
constexpr int kSignShift = 31;

// %g's default precision: significant digits kept, and the decimal exponents written without an
// exponent part (from kLowestPlainExponent up to kSignificantDigits - 1).
constexpr int kSignificantDigits = 6;
constexpr int kLowestPlainExponent = -4;
constexpr std::uint64_t kSixDigitFloor = 100000;     // the smallest six-digit number
constexpr std::uint64_t kSixDigitCeiling = 1000000;  // the smallest seven-digit number

// Values from 2^-37 (scale 2^-37 times a 24-bit significand, about 6.1e-5, below 1e-4) up to but
// excluding 2^23 (above 1e6) have a negative power of two as their scale: the only ones handled.
constexpr int kLowestScale = -37;
constexpr int kHighestScale = -1;
// The decimal exponents that may occur for those values before rounding.
constexpr int kLowestExponent = -5;
constexpr int kHighestExponent = kSignificantDigits - 1;

// 10^k for the factors 10^(5 - exponent) that the decimal exponents above need.
constexpr std::uint64_t kPowersOfTen[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};
static_assert(std::size(kPowersOfTen) == kHighestExponent - kLowestExponent + 1);
// The largest product significand * 10^10 stays below 2^58, and 10^6 * 2^37 below 2^58 too.
static_assert((kImplicitBit << 1) <= UINT64_MAX / kPowersOfTen[std::size(kPowersOfTen) - 1]);
static_assert(kSixDigitCeiling <= UINT64_MAX >> -kLowestScale);

constexpr char kDecimalPoint = '.';
constexpr char kMinus = '-';
constexpr char kZeroDigit = '0';
constexpr int kDecimalBase = 10;
// floor(log10(2) * 2^12): floor(e * kLog10Of2Scaled / 2^12) is close to floor(e * log10 2); the
// exact comparisons below settle it.
constexpr int kLog10Of2Scaled = 1233;
constexpr int kLog10Shift = 12;

struct ScaledFloat {
    std::uint64_t significand;  // the value is significand * 2^-shift
    int shift;
};

// significand * 10^(5 - exponent), in units of 2^-shift.
std::uint64_t scaledBy(const ScaledFloat& value, int exponent) {
    return value.significand * kPowersOfTen[kHighestExponent - exponent];
}

// The decimal exponent of value, 10^exponent <= value < 10^(exponent + 1), kept within
// kLowestExponent to kHighestExponent.
int decimalExponent(const ScaledFloat& value) {
    const int binaryExponent = kFractionBits - value.shift;  // 2^e <= value < 2^(e + 1)
    int exponent = (binaryExponent * kLog10Of2Scaled) >> kLog10Shift;
    exponent = exponent < kLowestExponent ? kLowestExponent : exponent;
    exponent = exponent > kHighestExponent ? kHighestExponent : exponent;
    const std::uint64_t floor = kSixDigitFloor << value.shift;
    const std::uint64_t ceiling = kSixDigitCeiling << value.shift;
    while (exponent > kLowestExponent && scaledBy(value, exponent) < floor)
        --exponent;
    while (exponent < kHighestExponent && scaledBy(value, exponent) >= ceiling)
        ++exponent;
    return exponent;
}

// value * 10^(5 - exponent) rounded to the nearest integer, a tie to the even one: the rounding
// of the exact binary value that %g makes.
std::uint64_t roundedDigits(const ScaledFloat& value, int exponent) {
    const std::uint64_t scaled = scaledBy(value, exponent);
    const std::uint64_t whole = scaled >> value.shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << value.shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (value.shift - 1);
    const bool up = rest > half || (rest == half && (whole & 1U) != 0);
    return up ? whole + 1 : whole;
}

// Writes the six digits of `digits` as digit.ddddd * 10^exponent in plain notation, trailing
// zeros of the fraction and a bare decimal point dropped; returns the end.
char* writePlain(char* out, std::uint64_t digits, int exponent) {
    char six[kSignificantDigits];
    for (int i = kSignificantDigits - 1; i >= 0; --i) {
        six[i] = static_cast<char>(kZeroDigit + digits % kDecimalBase);
        digits /= kDecimalBase;
    }
    int kept = kSignificantDigits;
    const int wholeDigits = exponent >= 0 ? exponent + 1 : 0;
    while (kept > wholeDigits && six[kept - 1] == kZeroDigit)
        --kept;
    if (exponent < 0) {
        *out++ = kZeroDigit;
        *out++ = kDecimalPoint;
        for (int i = exponent + 1; i < 0; ++i)
            *out++ = kZeroDigit;
    }
    for (int i = 0; i < kept; ++i) {
        if (i == wholeDigits && exponent >= 0) *out++ = kDecimalPoint;
        *out++ = six[i];
    }
    return out;
}

}  // namespace

std::size_t fastAverageText(float value, char (&text)[kFastAverageTextSize]) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto exponentField = static_cast<int>((bits >> kFractionBits) & kExponentMask);
    const std::uint32_t fraction = bits & kFractionMask;
    char* out = text;
    if ((bits >> kSignShift) != 0) *out++ = kMinus;
    if (exponentField == 0 && fraction == 0) {
        *out++ = kZeroDigit;
        return static_cast<std::size_t>(out - text);
    }
    // Subnormals have a zero exponent field; infinities and NaN the highest one: neither is in
    // the range below.
    const int scale = exponentField - kExponentBias - kFractionBits;
    if (exponentField == 0 || scale < kLowestScale || scale > kHighestScale) return 0;
    const ScaledFloat scaled{fraction | kImplicitBit, -scale};

    int exponent = decimalExponent(scaled);
    std::uint64_t digits = roundedDigits(scaled, exponent);
    // Rounding up to 10^6 makes it 100000 at the next exponent; seven digits also come from a value
    // of 10^6 or more held at the highest exponent, which the check below then sends away.
    if (digits >= kSixDigitCeiling) {
        digits = kSixDigitFloor;
        ++exponent;
    }
    if (exponent < kLowestPlainExponent || exponent > kHighestExponent) return 0;
    return static_cast<std::size_t>(writePlain(out, digits, exponent) - text);
}
