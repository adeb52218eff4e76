// The program's output to a file or a pipe: the screens a terminal would show, row by row as
// plain text, a form feed line after each, and not one escape sequence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "../e2e/menu_rows.h"
#include "in_process_run.h"
#include "register_bytes.h"

namespace {

using Screen = std::vector<std::string>;

const Screen& kMenu = menuRows();

const std::string kHeader = "ID              Name            Avrage  Major   City";
const std::string kSaraRow = "8343000        Sara              8.5     CS     Rasht";
const std::string kMinaRow = "8343005        Mina              9.25    EE     Qom";

// The screens as the plain output holds them.
std::string asText(const std::vector<Screen>& screens) {
    std::string text;
    for (const Screen& screen : screens) {
        for (const std::string& row : screen)
            text += row + "\n";
        text += "\f\n";
    }
    return text;
}

struct PlainCase {
    const char* label;
    std::string keys;
    Screen command;  // the command's screen, between the menu and the menu again
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.label; }

const PlainCase kCases[] = {
    {"ListById",
     "2k7",
     {"", "Student's Information (Sorted bt ID)", std::string(35, '-'), kHeader, "", kSaraRow,
      kMinaRow}},
    {"ListByName",
     "3k7",
     {"", "Student's Information (Sorted bt Name)", std::string(38, '-'), kHeader, "", kMinaRow,
      kSaraRow}},
    {"ListByAverage",
     "4k7",
     {"", "Student's Information (Sorted bt Avrage)", std::string(39, '-'), kHeader, "", kMinaRow,
      kSaraRow}},
    {"FindByIdFound",
     "58343005\nk7",
     {"", "Find Student by Std ID", std::string(22, '-'), "Enter Student ID: 8343005", "", kHeader,
      "", kMinaRow}},
    {"FindByIdNotFound",
     "58343001\nk7",
     {"", "Find Student by Std ID", std::string(22, '-'), "Enter Student ID: 8343001", "", kHeader,
      "", "Not found."}},
    {"FindByName",
     "6s\nk7",
     {"", "Find Student by Name", std::string(20, '-'), "Enter Student Name: s", "", kHeader, "",
      kSaraRow, "1 item(s) found."}},
    {"ResetAnsweredNo",
     "0n7",
     {"Student's DataBase", "------------------", "",
      "         Do you want to create blank data file ? (Y/N)"}},
    {"EntryOfOneStudent",
     "11\nAli\n8343002\nMath\nTabriz\n17.5\nk7",
     {"", "Enter New Student's Information:", std::string(32, '-'), " How many student? 1", "1)",
      "Name: Ali", "ID: 8343002", "Major: Math", "City: Tabriz", "Avrage: 17.5", "", "",
      "1 New entry."}},
};

class PlainOutput : public ::testing::TestWithParam<PlainCase> {
  protected:
    PrivateDirectory directory;
};

TEST_P(PlainOutput, HoldsEveryScreenRowByRow) {
    const PlainCase& c = GetParam();
    writeRegisterFile(kTwoStudents);
    const ProgramRun run = runWithKeys(c.keys, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen, asText({kMenu, c.command, kMenu}));
}

INSTANTIATE_TEST_SUITE_P(Commands, PlainOutput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- rows past the virtual screen ------------------------------------------------------------

// A listing longer than the screen: every row comes out once, in order, as it scrolls off.
TEST(PlainOutputScrolling, KeepsEveryRowOfAListingLongerThanTheScreen) {
    const PrivateDirectory directory;
    std::string bytes = kBlank;
    std::vector<std::string> rows;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string name = "S" + std::to_string(slot);
        bytes = withSlot(bytes, slot, recordOf(kFirstStudentId + slot, name.c_str(), "M", "C", 1));
        std::string row = std::to_string(kFirstStudentId + slot);
        row.resize(15, ' ');
        row += name;
        row.resize(33, ' ');
        row += "1";
        row.resize(41, ' ');
        row += "M";
        row.resize(48, ' ');
        row += "C";
        rows.push_back(row);
    }
    writeRegisterFile(bytes);
    const ProgramRun run = runWithKeys("2k7", true);
    Screen listing = {"", "Student's Information (Sorted bt ID)", std::string(35, '-'), kHeader,
                      ""};
    listing.insert(listing.end(), rows.begin(), rows.end());
    EXPECT_EQ(run.screen, asText({kMenu, listing, kMenu}));
}

// Blank answers push the prompt's rows off the screen; the student's row, placed at its usual
// row that is gone by then, lands on the screen's top row instead of being dropped.
TEST(PlainOutputScrolling, DrawsARowWhosePlaceHasScrolledOffOnTheTopRow) {
    const PrivateDirectory directory;
    writeRegisterFile(kTwoStudents);
    constexpr int kBlankAnswers = 30;
    const ProgramRun run =
        runWithKeys("5" + std::string(kBlankAnswers, '\n') + "8343005\nk7", true);
    Screen lookup = {"", "Find Student by Std ID", std::string(22, '-'), "Enter Student ID:"};
    lookup.resize(lookup.size() + kBlankAnswers - 1);  // the last blank answer's row holds the ID
    lookup.insert(lookup.end(), {"8343005", "", kHeader});
    // The header's two line ends scroll the screen's 25 rows to end two rows below it.
    const std::size_t top = lookup.size() + 2 - 25;
    lookup[top] = kMinaRow;
    EXPECT_EQ(run.screen, asText({kMenu, lookup, kMenu}));
}

TEST(PlainOutputScrolling, SendsNoEscapeSequenceAndNoCarriageReturn) {
    const PrivateDirectory directory;
    writeRegisterFile(kTwoStudents);
    const ProgramRun run = runWithKeys("2k3k4k58343000\nk6\nk0n7", true);
    EXPECT_EQ(run.screen.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.screen.find('\r'), std::string::npos);
    // Five commands and the reset's question, each between two menus: 13 screens.
    std::size_t screens = 0;
    for (std::size_t at = run.screen.find("\f\n"); at != std::string::npos;
         at = run.screen.find("\f\n", at + 1))
        ++screens;
    EXPECT_EQ(screens, 13U);
}

// Keys from a terminal, the screen a file (`studentdb > list.txt` at a keyboard): the keys work
// as on the terminal, the file gets plain text, and the terminal is given back as it was.
TEST(PlainOutputFromAKeyboard, WritesPlainTextAndGivesTheTerminalBack) {
    const PrivateDirectory directory;
    writeRegisterFile(kTwoStudents);
    const int controller = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(grantpt(controller), 0);
    ASSERT_EQ(unlockpt(controller), 0);
    const int keyboard = open(ptsname(controller), O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(keyboard, &before), 0);
    // Typed before the program starts: the keys wait in the terminal's input.
    constexpr std::string_view kKeys = "2k7";
    ASSERT_EQ(write(controller, kKeys.data(), kKeys.size()), static_cast<ssize_t>(kKeys.size()));
    const int screen = memfd_create("screen", 0);
    EXPECT_EQ(runStudentDb(keyboard, screen), 0);
    std::string sent(static_cast<std::size_t>(lseek(screen, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(screen, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(sent, asText({kMenu, kCases[0].command, kMenu}));
    termios after{};
    ASSERT_EQ(tcgetattr(keyboard, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    close(screen);
    close(keyboard);
    close(controller);
}

}  // namespace
