// The menu, the keys that only redraw it, the ways out of the program and what they leave behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "harness.h"

namespace {

using std::chrono::milliseconds;

constexpr std::size_t kScreenRows = 24;
// End of input must end the program at once; this is only the bound of the wait for it.
constexpr milliseconds kPromptExit{3000};
// How long another program holds the register's lock while a listing waits for it.
constexpr milliseconds kLockHeld{200};

Rows blankScreen() { return padRows({}, kScreenRows); }

SessionOptions inputFrom(const std::string& path) {
    SessionOptions options;
    options.stdinPath = path;
    return options;
}

class MenuTest : public ::testing::Test {
  protected:
    MultiplexerSession session;

    void SetUp() override {
        session.start();
        ASSERT_TRUE(session.waitForScreen(menuScreen()));
    }

    std::size_t menuDrawings() const { return countOf(session.output(), kMenuPrompt); }
};

TEST_F(MenuTest, DrawsEveryRowAndWaitsAfterSelect) {
    EXPECT_EQ(session.screen(), padRows(menuScreen(), kScreenRows));
    EXPECT_EQ(session.cursor(), kMenuCursor);
    // The trailing spaces of the two heading rows do not show on the screen.
    const std::string output = session.output();
    EXPECT_NE(output.find("Student's DataBase "), std::string::npos);
    EXPECT_NE(output.find("------------------ "), std::string::npos);
    EXPECT_TRUE(session.staysUnchanged());
    EXPECT_EQ(menuDrawings(), 1u);
    EXPECT_EQ(session.waitForExit(milliseconds(0)), -1);
}

// A key as the test sends it: typed bytes, or a key name that tmux turns into the terminal's
// sequence for it.
struct KeyCase {
    const char* label;
    const char* keys;
    bool typed;
};

void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.label; }

const KeyCase kRedrawKeys[] = {
    {"Eight", "8", true},
    {"Nine", "9", true},
    {"LowerLetter", "a", true},
    {"UpperLetter", "Z", true},
    {"AnswerLetterY", "y", true},
    {"Space", " ", true},
    {"Tilde", "~", true},
    {"Enter", "Enter", false},
    {"Tab", "Tab", false},
    {"Backspace", "BSpace", false},
    {"CtrlD", "C-d", false},
    {"Up", "Up", false},
    {"Down", "Down", false},
    {"Left", "Left", false},
    {"Right", "Right", false},
    {"CtrlUp", "C-Up", false},  // ESC [ 1 ; 5 A: digits inside
    {"Home", "Home", false},
    {"End", "End", false},
    {"PageUp", "PPage", false},  // ESC [ 5 ~
    {"PageDown", "NPage", false},
    {"Insert", "IC", false},  // ESC [ 2 ~
    {"Delete", "DC", false},  // ESC [ 3 ~
    {"F1", "F1", false},      // ESC O P
    {"F5", "F5", false},      // ESC [ 1 5 ~
    {"F12", "F12", false},    // ESC [ 2 4 ~
    {"ShiftF5", "S-F5", false},
    {"Escape", "Escape", false},
    {"DeleteAsBytes", "\x1b[3~", true},
    {"ShiftTabAsBytes", "\x1b[Z", true},
    {"F2AsBytes", "\x1bOQ", true},
    {"CtrlRightAsBytes", "\x1b[1;5C", true},
    // Pasted control strings with menu keys inside: dropped whole, never run as commands.
    {"TitleStringWithDigits", "\x1b]0;0 7\x07", true},
    {"ClipboardStringEndedBySt", "\x1b]52;c;1\x1b\\", true},
    {"DeviceControlString", "\x1bP0y7\x1b\\", true},
};

class RedrawKey : public MenuTest, public ::testing::WithParamInterface<KeyCase> {};

// One key, one fresh menu: a sequence read as several keys would draw it several times, and a
// digit inside one would run that command.
TEST_P(RedrawKey, OnlyRedrawsTheMenu) {
    const KeyCase& key = GetParam();
    if (key.typed) {
        session.type(key.keys);
    } else {
        session.key(key.keys);
    }
    ASSERT_TRUE(session.waitForOutput([](const std::string& output) {
        return countOf(output, kMenuPrompt) >= 2;
    })) << "the menu was not drawn again";
    EXPECT_TRUE(session.staysUnchanged());
    EXPECT_EQ(menuDrawings(), 2u);
    EXPECT_EQ(session.screen(), padRows(menuScreen(), kScreenRows));
    EXPECT_EQ(session.cursor(), kMenuCursor);

    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, RedrawKey, ::testing::ValuesIn(kRedrawKeys),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MenuTest, SeveralKeysDrawTheMenuOnceEach) {
    session.type("8");
    session.key("Up");
    session.type("x");
    session.key("F5");
    ASSERT_TRUE(session.waitForOutput(
        [](const std::string& output) { return countOf(output, kMenuPrompt) >= 5; }));
    EXPECT_TRUE(session.staysUnchanged());
    EXPECT_EQ(menuDrawings(), 5u);
    EXPECT_EQ(session.screen(), padRows(menuScreen(), kScreenRows));
}

// The harness decides that nothing more comes only once the program waits for a key: a program
// still at work (here waiting for another program's lock on the register) is never taken for
// one that has finished, however still its screen is meanwhile.
TEST(SilenceIsWaitingForAKey, AProgramStillAtWorkIsWaitedFor) {
    MultiplexerSession session;
    writeFileBytes(session.path(kDataFileName), registerBytes(kSlotCount, {}));
    session.start();
    ASSERT_TRUE(session.waitForScreen(menuScreen()));
    EXPECT_TRUE(session.staysUnchanged());
    const int fd = open(session.path(kDataFileName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::thread release([fd] {
        std::this_thread::sleep_for(kLockHeld);
        close(fd);
    });
    session.type("2");  // the listing waits for the lock
    const bool unchanged = session.staysUnchanged(std::chrono::seconds(5));
    release.join();
    EXPECT_FALSE(unchanged) << "the listing came after the lock was let go";
    EXPECT_TRUE(session.waitForText("Sorted bt ID"));
    EXPECT_TRUE(session.staysUnchanged());
}

TEST_F(MenuTest, SevenClearsTheScreenAndExitsWithZero) {
    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.screen(), blankScreen());
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

const KeyCase kCodeZeroKeys[] = {
    {"CtrlAt", "C-@", false},
    {"CtrlSpace", "C-Space", false},
};

class CodeZeroKey : public MenuTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CodeZeroKey, ExitsWithZeroLeavingTheMenuOnScreen) {
    session.key(GetParam().keys);
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.screen(), padRows(menuScreen(), kScreenRows));
    EXPECT_EQ(menuDrawings(), 1u);
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Keys, CodeZeroKey, ::testing::ValuesIn(kCodeZeroKeys),
                         [](const auto& info) { return std::string(info.param.label); });

// A way out of the program: a typed key, a key name, or a signal sent to the process.
struct ExitCase {
    const char* label;
    const char* keys;
    bool typed;
    int signal;  // sent when keys is empty
    int status;
};

void PrintTo(const ExitCase& exit, std::ostream* out) { *out << exit.label; }

const ExitCase kExits[] = {
    {"Seven", "7", true, 0, 0},
    {"CodeZero", "C-@", false, 0, 0},
    {"SigInt", "", false, SIGINT, 128 + SIGINT},
    {"CtrlC", "C-c", false, 0, 128 + SIGINT},
    {"SigTerm", "", false, SIGTERM, 128 + SIGTERM},
    {"SigQuit", "", false, SIGQUIT, 128 + SIGQUIT},
    {"CtrlBackslash", "C-\\", false, 0, 128 + SIGQUIT},
    {"SigHup", "", false, SIGHUP, 128 + SIGHUP},
};

class ProgramExit : public MenuTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ProgramExit, LeavesTheTerminalAsItFoundIt) {
    const ExitCase& exit = GetParam();
    ASSERT_NE(session.ttyNow(), session.ttyBefore()) << "the menu runs without echo";
    if (exit.signal != 0) {
        session.sendSignal(exit.signal);
    } else if (exit.typed) {
        session.type(exit.keys);
    } else {
        session.key(exit.keys);
    }
    EXPECT_EQ(session.waitForExit(), exit.status);
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExit, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MenuTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    const std::string running = session.ttyNow();
    ASSERT_NE(running, session.ttyBefore());
    session.key("C-z");
    ASSERT_TRUE(session.waitForStop());
    EXPECT_EQ(session.ttyNow(), session.ttyBefore()) << "a stopped program gives the terminal back";
    session.resume();
    EXPECT_TRUE(session.waitFor([&](const Rows&) { return session.ttyNow() == running; }));
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
    session.type("8");
    EXPECT_TRUE(session.waitForOutput(
        [](const std::string& output) { return countOf(output, kMenuPrompt) >= 2; }));
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

// Standard input from a file: the program reads it key by key and ends at its end.
struct InputCase {
    const char* label;
    const char* bytes;
};

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.label; }

const InputCase kMenuInputs[] = {
    {"Empty", ""},
    {"RedrawKeysThenEnd", "8a \n9"},
    {"KeySequenceThenEnd", "\x1b[3~\x1b[A"},
    {"LoneEscapeThenEnd", "\x1b"},
};

class MenuInputEnd : public ::testing::TestWithParam<InputCase> {};

TEST_P(MenuInputEnd, EndsTheProgramWithZero) {
    MultiplexerSession session(inputFrom("keys"));
    writeFileBytes(session.path("keys"), GetParam().bytes);
    session.start();
    EXPECT_EQ(session.waitForExit(kPromptExit), 0);
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Inputs, MenuInputEnd, ::testing::ValuesIn(kMenuInputs),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MenuInputEnd, DevNullEndsTheProgramWithZero) {
    MultiplexerSession session(inputFrom("/dev/null"));
    session.start();
    EXPECT_EQ(session.waitForExit(kPromptExit), 0);
}

}  // namespace
