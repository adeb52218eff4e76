/*
 * Pairs each number form's check with a fixed hint: an empty view accepts the line, any other text
 * says why it is refused.
 */
#include "console/answer_rules.h"

#include "console/numbers.h"

namespace {

constexpr std::string_view kWholeNumberHint = "A whole number, such as 3";
constexpr std::string_view kNumberHint = "A number, such as 17.5 or 17,5";
constexpr std::string_view kLimitHintStart = "At most ";
constexpr std::string_view kLimitHintEnd = " bytes";

std::string_view wholeNumberHint(std::string_view line, const void* /*context*/) {
    return isIntegerAnswer(line) ? std::string_view{} : kWholeNumberHint;
}

std::string_view numberHint(std::string_view line, const void* /*context*/) {
    return isAverageAnswer(line) ? std::string_view{} : kNumberHint;
}

}  // namespace

AnswerRule wholeNumberRule() { return {wholeNumberHint, nullptr}; }

AnswerRule numberRule() { return {numberHint, nullptr}; }

// The check comes first because parseInteger yields a number even for text that is none; on false,
// value is left untouched.
bool wholeNumberOf(std::string_view line, std::int32_t& value) {
    if (!isIntegerAnswer(line)) return false;
    value = parseInteger(line);
    return true;
}

// Returns an owning string, which the caller must keep alive while an editor views it.
std::string byteLimitHint(std::size_t limit) {
    return std::string(kLimitHintStart) + std::to_string(limit) + std::string(kLimitHintEnd);
}

// A default AnswerRule has a null hint, which must not be called.
std::string_view hintFor(const AnswerRule& rule, std::string_view line) {
    return rule.hint == nullptr ? std::string_view{} : rule.hint(line, rule.context);
}
