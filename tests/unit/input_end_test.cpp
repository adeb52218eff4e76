// The input ended at every prompt of every command: the program ends at once with status 0,
// writes nothing after the prompt, closes every file it opened and changes nothing it was not
// told to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "in_process_run.h"
#include "register_bytes.h"
#include "store/student_record.h"

namespace {

// The answers to one student's prompts in the order asked: name, ID, major, city, average. ID
// 8343000 belongs to slot 0, which is why kSaraOnly fills that slot.
constexpr const char* kFirstStudent = "Sara\n8343000\nCS\nRasht\n8.5\n";
const std::string kSaraOnly = withSlot(kBlank, 0, kSara);

struct InputEnd {
    const char* label;
    std::optional<std::string> before;  // no register when empty
    // The first byte is the menu key and takes no Enter; the rest answers that command.
    // "58343005\n" is key 5, then the ID 8343005 and its Enter.
    std::string keys;
    std::string lastText;              // what the screen ends with
    std::optional<std::string> after;  // the register afterwards
};

// GoogleTest finds this by argument lookup and shows the label for a case instead of the raw bytes
// of the struct.
void PrintTo(const InputEnd& c, std::ostream* out) { *out << c.label; }

// Key 1 and a count of 2, but answers for one student only, so the input ends at the second "Name:
// ". The case expects Sara in the register by then: a student is stored before the next one is
// asked for.
const std::string kBatchOfTwo = std::string("12\n") + kFirstStudent;

// The table copies kSaraOnly and kBatchOfTwo when it is initialized, so both must stay defined
// above it.
const InputEnd kCases[] = {
    {"AtTheMenu", kTwoStudents, "", " Select: ", kTwoStudents},
    {"AtTheResetQuestion", kTwoStudents, "0", "(Y/N) ", kTwoStudents},
    {"AfterIgnoredKeysOfTheReset", kTwoStudents, "0x\x1b[A", "(Y/N) ", kTwoStudents},
    {"AtTheKeyWaitOfTheReset", kTwoStudents, "0y", "New data file created.", kBlank},
    {"AtTheDialogOfTheForm", std::nullopt, "1", "(Y/N) ", std::nullopt},
    {"AtTheKeyWaitOfTheDialog", std::nullopt, "1y", "New data file created.", kBlank},
    {"AtTheCount", kBlank, "1", " How many student? ", kBlank},
    {"AtTheName", kBlank, "12\n", "Name: ", kBlank},
    {"AtTheId", kBlank, "12\nSara\n", "ID: ", kBlank},
    {"AtTheMajor", kBlank, "12\nSara\n8343000\n", "Major: ", kBlank},
    {"AtTheCity", kBlank, "12\nSara\n8343000\nCS\n", "City: ", kBlank},
    {"AtTheAverage", kBlank, "12\nSara\n8343000\nCS\nRasht\n", "Avrage: ", kBlank},
    {"AtTheSecondName", kBlank, kBatchOfTwo, "Name: ", kSaraOnly},
    {"AtTheCountLine", kBlank, std::string("11\n") + kFirstStudent, "1 New entry.", kSaraOnly},
    {"AtTheKeyWaitOfAFormThatCannotWrite", std::nullopt, "1n", "No such file or directory",
     std::nullopt},
    {"AtTheKeyWaitOfListById", kTwoStudents, "2", "Qom", kTwoStudents},
    {"AtTheKeyWaitOfListByName", kTwoStudents, "3", "Rasht", kTwoStudents},
    {"AtTheKeyWaitOfListByAverage", kTwoStudents, "4", "Rasht", kTwoStudents},
    {"AtTheKeyWaitOfAListingWithoutRegister", std::nullopt, "2", "file not found.", std::nullopt},
    {"AtTheIdQuery", kTwoStudents, "5", "Enter Student ID: ", kTwoStudents},
    {"AtTheKeyWaitOfAnIdFound", kTwoStudents, "58343005\n", "Qom", kTwoStudents},
    {"AtTheKeyWaitOfAnIdNotFound", kTwoStudents, "58343001\n", "Not found.", kTwoStudents},
    {"AtTheNameQuery", kTwoStudents, "6", "Enter Student Name: ", kTwoStudents},
    {"InTheMiddleOfTheNameQuery", kTwoStudents, "6Mi", "1 item(s) found.", kTwoStudents},
    {"AtTheKeyWaitOfANameLookup", kTwoStudents, "6Mi\n", "1 item(s) found.", kTwoStudents},
};

// The console's close may end the last row, so that a shell prompt starts on a line of its own.
std::string withoutClosingLineEnd(std::string screen) {
    constexpr std::string_view kLineEnd = "\r\n";
    // Only one line end is cut: "1 New entry.\r\n" becomes "1 New entry.", while a second one
    // would stay and fail the comparison.
    if (screen.ends_with(kLineEnd)) screen.resize(screen.size() - kLineEnd.size());
    return screen;
}

class InputEndsAt : public ::testing::TestWithParam<InputEnd> {
  protected:
    // GoogleTest builds a new fixture for each case, so none sees the register another one left.
    PrivateDirectory directory;
};

TEST_P(InputEndsAt, EndsAtOnceWithZeroAndEveryFileClosed) {
    const InputEnd& c = GetParam();
    if (c.before) writeRegisterFile(*c.before);
    // Counted just before the run; the descriptor that the counting itself opens is in both counts
    // and cancels out.
    const int descriptors = openDescriptorCount();
    const ProgramRun run = runWithKeys(c.keys);
    // The status starts at -1 in ProgramRun, so a run that could not be set up fails here too.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(openDescriptorCount(), descriptors) << "a file was left open";
    EXPECT_EQ(dataFile, kNoDataFile);
    const std::string screen = withoutClosingLineEnd(run.screen);
    // Matching the very end of the screen also shows that nothing was written after the prompt.
    // The minimum keeps the start of the excerpt from going below zero: a screen of 12 bytes is
    // shown from byte 0.
    EXPECT_TRUE(screen.ends_with(c.lastText))
        << "the screen ends with "
        << testing::PrintToString(
               screen.substr(screen.size() - std::min<std::size_t>(screen.size(), 40)));
    // An absent register equals only an absent one, so a file created where none was expected
    // fails here, even an empty one.
    EXPECT_TRUE(readRegisterFile() == c.after) << "the register is not as it should be";
}

// The labels become part of the test names, so each must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Prompts, InputEndsAt, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
