// The rules of typed answers: the hint each gives for each kind of line, and how the console's
// reads apply them at a keyboard (the hint's row, Ctrl-D).
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "commands/id_answer.h"
#include "console/answer_rules.h"
#include "console/console.h"
#include "console_fixture.h"

namespace {

constexpr std::string_view kWhole = "A whole number, such as 3";
constexpr std::string_view kNumber = "A number, such as 17.5 or 17,5";
constexpr std::string_view kIdNumber = "A whole number, such as 8343005";
constexpr std::string_view kIdRange = "An ID from 8343000 to 8343799";
constexpr std::int32_t kFirstId = 8343000;
constexpr std::int32_t kSlots = 800;

struct RuleCase {
    const char* line;
    std::string_view whole;   // the count's hint
    std::string_view number;  // the average's
    std::string_view storedId;
    std::string_view queriedId;
};

TEST(AnswerRules, GiveTheHintOfEachKindOfLine) {
    const RuleCase cases[] = {
        {"3", {}, {}, kIdRange, {}},
        {" -12 ", {}, {}, kIdRange, {}},
        {"\t3\v\f\r", {}, {}, kIdRange, {}},  // every blank around a number
        {"8343000", {}, {}, {}, {}},
        {"8343799", {}, {}, {}, {}},
        {"+8343005", {}, {}, {}, {}},
        {"+-5", kWhole, kNumber, kIdNumber, kIdNumber},
        {"8343800", {}, {}, kIdRange, {}},
        {"8342999", {}, {}, kIdRange, {}},
        {"2147483647", {}, {}, kIdRange, {}},
        {"2147483648", kWhole, {}, kIdNumber, kIdNumber},
        {"-2147483648", {}, {}, kIdRange, {}},
        {"3O", kWhole, kNumber, kIdNumber, kIdNumber},
        {"83430O9", kWhole, kNumber, kIdNumber, kIdNumber},
        {"834300 2", kWhole, kNumber, kIdNumber, kIdNumber},
        {"-", kWhole, kNumber, kIdNumber, kIdNumber},
        {"17.5", kWhole, {}, kIdNumber, kIdNumber},
        {"17,5", kWhole, {}, kIdNumber, kIdNumber},
        {"1.5e1", kWhole, {}, kIdNumber, kIdNumber},
        {"14,", kWhole, kNumber, kIdNumber, kIdNumber},
        {"1.2.3", kWhole, kNumber, kIdNumber, kIdNumber},
        {"1O", kWhole, kNumber, kIdNumber, kIdNumber},
        {"", kWhole, kNumber, kIdNumber, kIdNumber},
    };
    const IdAnswerRule stored(kFirstId, kSlots);
    const IdAnswerRule queried(kFirstId);
    for (const RuleCase& c : cases) {
        EXPECT_EQ(hintFor(wholeNumberRule(), c.line), c.whole) << '"' << c.line << '"';
        EXPECT_EQ(hintFor(numberRule(), c.line), c.number) << '"' << c.line << '"';
        EXPECT_EQ(hintFor(stored.rule(), c.line), c.storedId) << '"' << c.line << '"';
        EXPECT_EQ(hintFor(queried.rule(), c.line), c.queriedId) << '"' << c.line << '"';
    }
    EXPECT_EQ(hintFor({}, "anything"), "");
    EXPECT_EQ(byteLimitHint(19), "At most 19 bytes");
    // Another register's IDs in the hints.
    EXPECT_EQ(hintFor(IdAnswerRule(100, 10).rule(), "110"), "An ID from 100 to 109");
    EXPECT_EQ(hintFor(IdAnswerRule(100, 10).rule(), "x"), "A whole number, such as 105");
}

// Ctrl-D on an empty answer withdraws it where the read allows it, after blank lines too; on a
// read that does not allow it, it is ignored.
TEST(AnswerRulesAtAKeyboard, CtrlDOnAnEmptyAnswerWithdrawsIt) {
    {
        ConsoleInput console("\x04", true);
        EXPECT_THROW(readLine("Name: ", 19, Withdrawal::kAllowed), AnswerWithdrawn);
    }
    {
        ConsoleInput console("\r\x04", true);
        EXPECT_THROW(readInteger("ID: ", wholeNumberRule(), Withdrawal::kAllowed), AnswerWithdrawn);
    }
    {
        ConsoleInput console(
            "\x04"
            "5\r",
            true);
        EXPECT_EQ(readAverage(), 5.0F);
    }
    {
        ConsoleInput console("x\x04\x1b[D\x04y\r", true);
        EXPECT_EQ(readLine("Name: ", 19, Withdrawal::kAllowed), "y");
    }
}

}  // namespace
