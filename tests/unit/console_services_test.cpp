// The console's services in this process: keys as getch gives them, the end of input and of the
// screen, the output's pieces, and the signal handlers that the console changes and puts back.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/screen_output.h"
#include "console_fixture.h"
#include "text/utf8_check.h"
#include "vt_screen.h"

namespace {

// The window's size when the output is no terminal.
constexpr int kColumns = 80;
constexpr int kRows = 24;

struct GetchCase {
    const char* label;
    std::string input;
    std::vector<int> keys;  // the codes getch gives, until the input ends
};

TEST(Getch, GivesOneCodePerKeyFromAKeyboard) {
    const GetchCase cases[] = {
        {"letters", "ab", {'a', 'b'}},
        {"arrow, then a letter", "\x1b[Ax", {kSpecialKey, 'x'}},
        {"lone Esc at the end", "\x1b", {0x1B}},
        {"Esc, then Enter", "\x1b\r", {0x1B, '\r'}},
        {"a character as its lead byte", "\xc3\xa9z", {-61, 'z'}},
        {"a character cut by a letter", "\xe2x", {-30, 'x'}},
        {"C0 and C1 start no character", "\xc0\x80\xc1\xbf", {-64, -128, -63, -65}},
        {"F5 starts no character", "\xf5\x80", {-11, -128}},
        {"byte 0 is a key", std::string("\0", 1), {0}},
    };
    for (const GetchCase& c : cases) {
        ConsoleInput console(c.input, true);
        for (const int key : c.keys) {
            EXPECT_EQ(getch(), key) << c.label;
        }
        EXPECT_THROW(getch(), ConsoleEnded) << c.label;
    }
}

TEST(Getch, GivesEveryByteOfAFileAsItIs) {
    ConsoleInput console("\x1b[A\xc3\xa9");
    for (const int key : {0x1B, int{'['}, int{'A'}, -61, -87}) {
        EXPECT_EQ(getch(), key);
    }
    EXPECT_THROW(getch(), ConsoleEnded);
}

TEST(ReadLine, ALastLineWithoutItsEndCountsAndTheNextReadEnds) {
    ConsoleInput console("Sara\nlast");
    EXPECT_EQ(readLine(), "Sara");
    EXPECT_EQ(readLine(), "last");
    EXPECT_THROW(readLine(), ConsoleEnded);
    EXPECT_THROW(getch(), ConsoleEnded);
}

TEST(ReadLine, EchoesNothingForBackspaceOnAnEmptyAnswer) {
    ConsoleInput console("\b\b\n");
    writeText("ID: ");
    EXPECT_EQ(readLine(), "");
    writeText("x");
    writeLineEnd();
    consoleClose();
    // The prompt, then the next row: the Backspaces wrote nothing over it.
    VtScreen terminal(kColumns, kRows);
    terminal.apply(console.sent());
    EXPECT_EQ(terminal.text(), screenText(kRows, {{1, "ID:"}, {2, "x"}}));
    EXPECT_EQ(terminal.cursor(), std::make_pair(1, 3));
    EXPECT_LE(console.sent().size(), 15U);
}

// A screen that nobody reads any more ends the console as the end of input does, from the read
// after the failed write on: one that must wait sends at once, a large output is sent as it grows.
TEST(ConsoleEnded, FollowsAFailedWriteAtTheNextReadAndEveryReadAfter) {
    const std::string kRow = std::string(79, 'a') + "\n";
    struct Case {
        const char* label;
        std::size_t written;  // bytes written before the reads
        const char* keys;     // waiting in the input; the input stays open after them
    };
    const Case cases[] = {
        {"a read that waits", 1, ""},
        {"a read of keys that have arrived", kOutputSendSize, "5\n5\n"},
    };
    for (const Case& c : cases) {
        int screenFds[2];
        int keyFds[2];
        ASSERT_EQ(pipe(screenFds), 0);
        ASSERT_EQ(pipe(keyFds), 0);
        close(screenFds[0]);
        const auto keyCount = static_cast<ssize_t>(std::string_view(c.keys).size());
        ASSERT_EQ(write(keyFds[1], c.keys, static_cast<std::size_t>(keyCount)), keyCount);
        consoleSendTerminalSequences(true);  // the pipe stands for a terminal that went away
        consoleOpen(keyFds[0], screenFds[1]);
        consoleSendTerminalSequences(false);
        // Whole rows, since a row is cut at the window's edge; SIGPIPE is ignored while the
        // console is open.
        for (std::size_t sent = 0; sent < c.written; sent += kRow.size())
            writeText(kRow);
        writeLineEnd();
        EXPECT_THROW(getch(), ConsoleEnded) << c.label;
        EXPECT_THROW(readLine(), ConsoleEnded) << c.label;
        EXPECT_THROW(readInteger(), ConsoleEnded) << c.label;
        EXPECT_THROW(readAverage(), ConsoleEnded) << c.label;
        consoleClose();
        for (const int fd : {screenFds[1], keyFds[0], keyFds[1]})
            close(fd);
    }
}

// ---- output at each wait -------------------------------------------------------------------

// Keys from a pipe, the screen in memory; a wait hook that notes what the screen had been sent
// and then lets the next piece of keys arrive.
struct WaitRecord {
    int keys = -1;
    int screen = -1;
    std::vector<std::string> pieces;  // given one at each wait; the input ends after the last
    std::size_t given = 0;
    std::vector<std::string> sentAtWait;
};
WaitRecord waits;  // reached through the hook's context

std::string sentSoFar(int fd) {
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

void noteWait(void* context) {
    WaitRecord& record = *static_cast<WaitRecord*>(context);
    record.sentAtWait.push_back(sentSoFar(record.screen));
    if (record.given < record.pieces.size()) {
        const std::string& piece = record.pieces[record.given++];
        EXPECT_EQ(write(record.keys, piece.data(), piece.size()),
                  static_cast<ssize_t>(piece.size()));
    }
    if (record.given == record.pieces.size() && record.keys >= 0) {
        close(record.keys);
        record.keys = -1;
    }
}

TEST(Output, IsSentWhenAReadMustWaitAndNotBeforeAReadOfKeysThatHaveArrived) {
    int keyFds[2];
    ASSERT_EQ(pipe(keyFds), 0);
    waits = WaitRecord{keyFds[1], memfd_create("screen", 0), {"c\n"}, 0, {}};
    ASSERT_EQ(write(keyFds[1], "ab", 2), 2);
    consoleSendTerminalSequences(true);  // the terminal's bytes are checked from memory
    consoleOpen(keyFds[0], waits.screen);
    consoleSendTerminalSequences(false);
    consoleSetWaitHook({noteWait, &waits});
    writeText("1");
    EXPECT_EQ(getch(), 'a');
    writeText("2");
    writeLineEnd();
    EXPECT_EQ(getch(), 'b');
    EXPECT_EQ(sentSoFar(waits.screen), "") << "sent before a read of keys that had arrived";
    writeText("3");
    gotoxy(4, 1);
    EXPECT_EQ(readLine(), "c");  // waits once for "c\n", then finds the end of the input
    EXPECT_THROW(getch(), ConsoleEnded);
    consoleSetWaitHook({});
    consoleClose();
    // Before the wait, everything written was on the screen and the cursor where the next key
    // echoes.
    ASSERT_EQ(waits.sentAtWait.size(), 1U);
    VtScreen atWait(kColumns, kRows);
    atWait.apply(waits.sentAtWait[0]);
    EXPECT_EQ(atWait.text(), screenText(kRows, {{1, "12"}, {2, "3"}}));
    EXPECT_EQ(atWait.cursor(), std::make_pair(4, 1));
    VtScreen atEnd(kColumns, kRows);
    atEnd.apply(sentSoFar(waits.screen));
    EXPECT_EQ(atEnd.text(), screenText(kRows, {{1, "12 c"}, {2, "3"}}));
    EXPECT_LE(sentSoFar(waits.screen).size(), 20U);
    close(keyFds[0]);
    close(waits.screen);
}

// A key sequence whose bytes arrive apart, the ESC first and the rest while the console waits for
// it, is one key: not an Esc and then the rest typed as text.
TEST(Getch, ASequenceWhoseRestArrivesWhileTheConsoleWaitsIsOneKey) {
    int keyFds[2];
    ASSERT_EQ(pipe(keyFds), 0);
    waits = WaitRecord{keyFds[1], memfd_create("screen", 0), {"[Ax"}, 0, {}};
    ASSERT_EQ(write(keyFds[1], "\x1b", 1), 1);
    consoleDecodeKeySequences(true);
    consoleOpen(keyFds[0], waits.screen);
    consoleSetWaitHook({noteWait, &waits});
    EXPECT_EQ(getch(), kSpecialKey);
    EXPECT_EQ(getch(), 'x');
    EXPECT_THROW(getch(), ConsoleEnded);
    EXPECT_EQ(waits.given, 1U) << "the rest came while the console waited";
    consoleSetWaitHook({});
    consoleClose();
    consoleDecodeKeySequences(false);
    close(keyFds[0]);
    close(waits.screen);
}

TEST(Output, IsSentInPiecesOnlyOnceALotHasGathered) {
    ConsoleInput console("");
    clrscr();
    // Full rows, as a long listing writes them (a row is cut at the window's edge).
    const auto writeRows = [](std::size_t bytes, char shown) {
        const std::string row(kTypicalWidth, shown);
        for (std::size_t written = 0; written < bytes; written += row.size() + 2) {
            writeData(row);
            writeText("\n");
        }
    };
    writeRows(kOutputSendSize / 2, 'a');
    EXPECT_EQ(console.sent(), "") << "sent before a flush";
    writeRows(kOutputSendSize, 'b');
    const std::size_t sent = console.sent().size();
    EXPECT_GE(sent, kOutputSendSize) << "a large output waited for the flush";
}

// ---- signals -------------------------------------------------------------------------------

void markSignal(int) {}

using Handler = void (*)(int);

Handler handlerOf(int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

void setHandler(int signal, Handler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Installs markSignal for the signals and puts the defaults back at the end.
class HandlersInPlace {
  public:
    explicit HandlersInPlace(std::vector<int> signals) : signals_(std::move(signals)) {
        for (const int signal : signals_)
            setHandler(signal, markSignal);
    }
    ~HandlersInPlace() {
        for (const int signal : signals_)
            setHandler(signal, SIG_DFL);
    }
    HandlersInPlace(const HandlersInPlace&) = delete;
    HandlersInPlace& operator=(const HandlersInPlace&) = delete;

  private:
    std::vector<int> signals_;
};

TEST(ConsoleSignals, IgnoresBrokenPipesAndFileSizeLimitsWhileOpenThenPutsBackWhatWasThere) {
    const HandlersInPlace before({SIGPIPE, SIGXFSZ});
    const int input = open("/dev/null", O_RDONLY);
    const int output = open("/dev/null", O_WRONLY);
    for (int run = 0; run < 2; ++run) {  // a second run in the same process finds the same
        consoleOpen(input, output);
        EXPECT_EQ(handlerOf(SIGPIPE), SIG_IGN);
        EXPECT_EQ(handlerOf(SIGXFSZ), SIG_IGN);
        consoleClose();
        EXPECT_EQ(handlerOf(SIGPIPE), &markSignal);
        EXPECT_EQ(handlerOf(SIGXFSZ), &markSignal);
    }
    close(input);
    close(output);
}

// A pseudo-terminal's far end, as the console's keyboard and screen.
struct PseudoTerminal {
    int controller = posix_openpt(O_RDWR | O_NOCTTY);
    int terminal = -1;

    PseudoTerminal() {
        if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return;
        const char* name = ptsname(controller);
        if (name != nullptr) terminal = open(name, O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        if (terminal >= 0) close(terminal);
        if (controller >= 0) close(controller);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
};

TEST(ConsoleSignals, PutsBackTheTerminalsHandlersThatWereThereBefore) {
    const std::vector<int> signals = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
    const HandlersInPlace before(signals);
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(pty.terminal, &settings), 0);
    for (int run = 0; run < 2; ++run) {
        consoleOpen(pty.terminal, pty.terminal);
        for (const int signal : signals) {
            EXPECT_NE(handlerOf(signal), &markSignal) << "signal " << signal << " while open";
        }
        consoleClose();
        for (const int signal : signals) {
            EXPECT_EQ(handlerOf(signal), &markSignal) << "signal " << signal << " after close";
        }
        termios after{};
        ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, settings.c_lflag);
        EXPECT_EQ(after.c_iflag, settings.c_iflag);
    }
}

void otherMark(int) {}

// Each signal had a handler of its own before: each gets its own back, none another's.
TEST(ConsoleSignals, PutsBackEachSignalsOwnHandler) {
    const std::vector<std::pair<int, Handler>> before = {
        {SIGINT, markSignal}, {SIGTERM, SIG_IGN},   {SIGQUIT, otherMark},
        {SIGHUP, SIG_DFL},    {SIGTSTP, otherMark}, {SIGCONT, markSignal},
        {SIGWINCH, SIG_IGN},  {SIGPIPE, otherMark}, {SIGXFSZ, SIG_IGN},
    };
    for (const auto& [signal, handler] : before)
        setHandler(signal, handler);
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    consoleOpen(pty.terminal, pty.terminal);
    consoleClose();
    for (const auto& [signal, handler] : before) {
        EXPECT_EQ(handlerOf(signal), handler) << "signal " << signal;
        setHandler(signal, SIG_DFL);
    }
}

// Everything the far end has been sent until it holds `wanted` `count` times, or 10 s have gone.
std::string sentUntil(const PseudoTerminal& pty, std::string_view wanted, std::size_t count) {
    std::string bytes;
    constexpr int kDeadlineMs = 10000;
    for (int waited = 0; waited < kDeadlineMs;) {
        pollfd ready{pty.controller, POLLIN, 0};
        constexpr int kStepMs = 50;
        if (poll(&ready, 1, kStepMs) <= 0) {
            waited += kStepMs;
            continue;
        }
        char chunk[4096];
        const ssize_t got = read(pty.controller, chunk, sizeof chunk);
        if (got <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        std::size_t found = 0;
        for (std::size_t at = bytes.find(wanted); at != std::string::npos;
             at = bytes.find(wanted, at + 1))
            ++found;
        if (found >= count) break;
    }
    return bytes;
}

// A resize or a stop that arrives after the console looked for one, just before it blocks for a
// key (here raised by the wait hook, the last thing before the wait), ends the wait: the screen
// is drawn again at once, not at the next key.
TEST(ConsoleSignals, AnEventJustBeforeTheWaitIsTakenWithoutAKey) {
    for (const int signal : {SIGWINCH, SIGCONT}) {
        PseudoTerminal pty;
        ASSERT_GE(pty.terminal, 0);
        consoleOpen(pty.terminal, pty.terminal);
        static int raised;
        raised = signal;
        consoleSetWaitHook({[](void*) {
                                if (raised != 0) (void)raise(std::exchange(raised, 0));
                            },
                            nullptr});
        std::string line;
        writeText("Name: ");
        std::thread reader([&line] { line = readLine("Name: ", 19); });
        // The prompt, then the same screen drawn again after the event.
        const std::string sent = sentUntil(pty, "Name:", 2);
        EXPECT_NE(sent.find("Name:"), sent.rfind("Name:"))
            << "signal " << signal << ": " << quoteControlCharacters(sent);
        ASSERT_EQ(write(pty.controller, "Ann\r", 4), 4);
        reader.join();
        EXPECT_EQ(line, "Ann");
        consoleSetWaitHook({});
        consoleClose();
    }
}

// ---- the terminal's size and mode ---------------------------------------------------------

// Everything the far end of the pseudo-terminal has been sent so far.
std::string sentTo(const PseudoTerminal& pty) {
    const int flags = fcntl(pty.controller, F_GETFL);
    fcntl(pty.controller, F_SETFL, flags | O_NONBLOCK);
    std::string bytes;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(pty.controller, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(got));
    fcntl(pty.controller, F_SETFL, flags);
    return bytes;
}

// A row of 81 columns on a window whose size is not known (a new pseudo-terminal reports 0 by 0,
// a file reports none): the window is taken for 80 columns, and the row is cut there.
TEST(TerminalSize, UnknownSizeIsTakenForEightyColumns) {
    const auto columnsShown = [](const std::string& bytes) {
        return std::count(bytes.begin(), bytes.end(), 'x');
    };
    const std::string row(81, 'x');
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    consoleOpen(pty.terminal, pty.terminal);
    writeText(row);
    consoleClose();
    const std::string bytes = sentTo(pty);
    EXPECT_EQ(columnsShown(bytes), 80) << bytes;
    ConsoleInput file("");
    writeText(row);
    consoleClose();
    EXPECT_EQ(columnsShown(file.sent()), 80) << file.sent();
}

// ... and for 24 rows: the 25th row scrolls the window by one, so that the third row is then
// the window's second.
TEST(TerminalSize, UnknownSizeIsTakenForTwentyFourRows) {
    ConsoleInput file("");
    clrscr();
    gotoxy(1, 25);
    writeText("b");
    gotoxy(1, 3);
    writeText("c");
    consoleClose();
    VtScreen terminal(kColumns, kRows);
    terminal.apply(file.sent());
    EXPECT_EQ(terminal.text(), screenText(kRows, {{2, "c"}, {kRows, "b"}}));
}

// The terminal's mode while the console is open, whatever the terminal had before: a read waits
// for one byte and no longer; and a continue after a stop that bypassed the console (SIGSTOP,
// the shell putting its own mode back meanwhile) brings that mode back.
TEST(TerminalMode, ReadsWaitForOneByteAndComeBackAfterAContinue) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
    before.c_cc[VMIN] = 0;
    before.c_cc[VTIME] = 5;
    before.c_iflag |= IXON | ICRNL;
    before.c_lflag |= ISIG;
    ASSERT_EQ(tcsetattr(pty.terminal, TCSANOW, &before), 0);
    consoleOpen(pty.terminal, pty.terminal);
    termios open{};
    ASSERT_EQ(tcgetattr(pty.terminal, &open), 0);
    EXPECT_EQ(open.c_cc[VMIN], 1);
    EXPECT_EQ(open.c_cc[VTIME], 0);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO), 0u);
    // Ctrl-S and Ctrl-Q reach the program instead of stopping the output, Enter comes as the
    // carriage return it is, and Ctrl-C and Ctrl-Z keep their meaning.
    EXPECT_EQ(open.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_NE(open.c_lflag & ISIG, 0u);
    ASSERT_EQ(tcsetattr(pty.terminal, TCSANOW, &before), 0);
    ASSERT_EQ(raise(SIGCONT), 0);
    termios continued{};
    ASSERT_EQ(tcgetattr(pty.terminal, &continued), 0);
    EXPECT_EQ(continued.c_lflag & (ICANON | ECHO), 0u) << "the mode after a continue";
    EXPECT_EQ(continued.c_cc[VMIN], 1);
    consoleClose();
    termios after{};
    ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], 0);
    EXPECT_EQ(after.c_cc[VTIME], 5);
}

// ---- output to a screen that makes the program wait ------------------------------------------

// A listing of a few hundred kilobytes, as the console draws it.
void writeLongListing() {
    clrscr();
    for (int row = 0; row < 4000; ++row) {
        writeData(std::to_string(8343000 + row) +
                  std::string(60, static_cast<char>('a' + row % 26)));
        writeText("\n");
    }
}

// A screen whose descriptor does not block and takes only a page at a time (a terminal another
// program left non-blocking, read slowly): every write that finds it full waits for it, and the
// screen gets every byte, in order, as a screen that never makes the program wait.
TEST(Output, ReachesAScreenThatIsOftenFullWhole) {
    std::string expected;
    {
        ConsoleInput console("");
        writeLongListing();
        consoleClose();
        expected = console.sent();
    }
    ASSERT_GT(expected.size(), 4 * kOutputSendSize);
    int screen[2];
    ASSERT_EQ(pipe(screen), 0);
    (void)fcntl(screen[1], F_SETPIPE_SZ, 4096);
    ASSERT_EQ(fcntl(screen[1], F_SETFL, O_NONBLOCK), 0);
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(screen[0], chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
    });
    const int keys = open("/dev/null", O_RDONLY);
    consoleSendTerminalSequences(true);
    consoleOpen(keys, screen[1]);
    writeLongListing();
    consoleClose();
    consoleSendTerminalSequences(false);
    close(screen[1]);
    reader.join();
    close(screen[0]);
    close(keys);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the bytes differ";
}

}  // namespace
