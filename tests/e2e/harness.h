// End-to-end harness: runs the built program in a terminal emulator of its own at a fixed size,
// in a fresh temporary directory, and reads back what a user would see. The emulator is tmux
// unless the session's options choose GNU screen; every member works the same in both.
//
// Typical use:
//     MultiplexerSession session;
//     session.start();
//     ASSERT_TRUE(session.waitForScreen(expectedMenu));  // shows both screens when it fails
//     session.type("7");
//     EXPECT_EQ(session.waitForExit(), 0);
// Wait for the program's first screen before typing: keys typed earlier meet a terminal that
// still echoes. In a sanitizer build the program's standard error goes to a file, and the session
// fails the running test at its end if the program wrote anything there (a sanitizer report).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/student_record.h"
#include "tmux_control.h"

using Rows = std::vector<std::string>;

// The terminal emulator that runs the program and whose window the session reads.
enum class Emulator {
    Tmux,    // a private tmux server; the window is read with capture-pane
    Screen,  // a private GNU screen session; the window is read with hardcopy
};

// "Tmux" or "Screen", for the names of parameterised tests.
const char* emulatorName(Emulator emulator);

struct SessionOptions {
    Emulator emulator = Emulator::Tmux;
    int columns = 80;
    int rows = 24;
    // Run the program as an unprivileged user (root ignores file permissions).
    bool unprivileged = false;
    // The program's standard input comes from this file instead of the terminal; a relative
    // path is taken in dir(), so the file can be written there before start().
    std::string stdinPath;
    // When above 0, the program may write no file beyond this many bytes (RLIMIT_FSIZE).
    long long fileSizeLimit = 0;
    // When not empty, a command (shell words) that runs the program given after it as its
    // arguments, such as nohup: it sees the program's terminal and input as the program would.
    std::string launcher;
};

// The program in a window of a terminal multiplexer, tmux or GNU screen (options.emulator): keys
// typed into it, its screen read back.
class MultiplexerSession {
  public:
    explicit MultiplexerSession(SessionOptions options = {});
    ~MultiplexerSession();
    MultiplexerSession(const MultiplexerSession&) = delete;
    MultiplexerSession& operator=(const MultiplexerSession&) = delete;

    // The fresh temporary directory the program runs in; set up files here before start().
    const std::string& dir() const { return dir_; }
    std::string path(std::string_view name) const;

    // Starts the program and returns once its process exists (a second start runs a second copy
    // in a new window; every other member then refers to the latest copy).
    void start();
    // Makes every other member refer to the copy of that start (1 for the first) until the next
    // start or switch, e.g. to type into two copies in turn.
    void switchTo(int run);

    // send-keys -l: the bytes as typed. Returns once they are in the program's terminal: a
    // program that waited for a key then has them to read, or has read them.
    void type(std::string_view literal);
    // send-keys KEY: "Enter", "Escape", "Up", "C-c", ... In screen the same bytes go by `stuff`
    // for the names of kScreenKeys in harness.cpp and single characters, each with C-, S- or M-
    // (any other name throws std::invalid_argument).
    void key(std::string_view keyName);
    void sendSignal(int signal);  // to the program's process
    // As sendSignal, for a program that may already have ended: false when it had.
    bool signalIfRunning(int signal);
    // The process the current copy started as (the launcher's, when there is one); 0 before.
    pid_t pid() const;
    // The program runs as a job in the terminal's foreground, as under an interactive shell:
    // after Ctrl-Z (key "C-z", sent once the program waits for input) waitForStop sees it
    // stopped, and resume() is the shell's `fg` (the terminal's foreground back to the program,
    // then SIGCONT).
    bool waitForStop(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    void resume();
    // Resizes the window, once the program waits for input, and waits until the program has
    // drawn its screen again.
    void resize(int columns, int rows);
    // Resizes the window of a stopped program (see waitForStop): nothing is drawn until resume().
    void resizeWhileStopped(int columns, int rows);

    // Every visible row, trailing blanks trimmed. In screen, read by hardcopy: characters past
    // U+00FF come out as their low byte, and a clear of the screen moves its rows into the
    // history that scrollback() shows.
    Rows screen() const;
    Rows scrollback() const;             // history and visible rows together
    std::pair<int, int> cursor() const;  // 1-based column and row
    // Polls the screen until it satisfies the predicate or the deadline passes.
    bool waitFor(const std::function<bool(const Rows&)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // Waits for this exact screen (rows past the given ones must be empty); on time-out,
    // the result is false and carries both screens for the caller's assertion.
    testing::AssertionResult waitForScreen(
        const Rows& expected, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // Waits until some row contains the text; on time-out the result carries the screen.
    testing::AssertionResult waitForText(
        std::string_view text, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // True when nothing more comes: the screen stays exactly as it is. Decided as soon as the
    // program is blocked waiting for a key with nothing typed left unread (or has stopped or
    // ended) and the emulator, once it has read all the program wrote, shows the same screen
    // as at the call, twice in a row; a program that is still busy after `period` (a wait for
    // another copy's lock, say) is judged by the screen then.
    bool staysUnchanged(std::chrono::milliseconds period = std::chrono::milliseconds(300)) const;
    // True once the program is blocked waiting for a key, with no typed byte left unread, and the
    // emulator has read all it wrote (so the screen shows it), within the deadline; false when it
    // ends or is still busy at the deadline.
    bool waitsForInput(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    // Waits for the program to end; its exit status (128 + signal when a signal ended it),
    // or -1 at the deadline.
    int waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // `stty -g` of the pane's terminal before the program started and after it ended.
    std::string ttyBefore() const;
    std::string ttyAfter() const;
    // `stty -g` of the pane's terminal now, while the program runs.
    std::string ttyNow() const;

    // Every byte the program has written to its terminal so far, as the terminal received it.
    std::string output() const;
    bool waitForOutput(const std::function<bool(const std::string&)>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

  private:
    // What the program is doing, as far as "nothing more comes" is concerned: still at work,
    // blocked waiting for a key with nothing typed left unread, or stopped or ended.
    enum class ProgramState { kBusy, kWaitingForInput, kSettled };
    ProgramState programState() const;
    struct CommandResult {
        int status = -1;
        std::string out;
    };
    // A window's resize and Ctrl-Z reach the program as signals, which it takes while it waits
    // for input (one that comes as it is about to wait is taken only with the next key): they
    // are sent once it waits (or has stopped or ended), when its input is the terminal.
    void waitUntilProgramWaits() const;
    // The bytes the current copy has read so far (/proc/PID/io); -1 before it runs.
    long long programBytesRead() const;
    // Returns once the keys just sent have reached the program's terminal (or it has ended, or
    // gone on with other work) as far as the program tells: see type().
    void awaitDelivery(long long readBefore) const;
    // The emulator's process, which holds the master of every window's terminal.
    pid_t emulatorProcess() const;
    // Whether the emulator has read every byte the current copy wrote to its terminal (true when
    // that cannot be told); waitForEmulator() waits until it has.
    bool emulatorCaughtUp() const;
    void waitForEmulator() const;
    bool inScreen() const { return options_.emulator == Emulator::Screen; }
    CommandResult tmux(const std::vector<std::string>& args, bool keepErrors = true) const;
    std::string target() const;
    std::string runFile(std::string_view kind, int run) const;
    std::string programCommand();
    void reportSanitizerLogs() const;
    void startTmuxServer();
    void openTmuxWindow(const std::string& script);

    // GNU screen: `screen -S <session> -p <window of the current copy> ARGS`.
    CommandResult screenCommand(const std::vector<std::string>& args, bool keepErrors = true) const;
    void startScreenServer();
    void attachScreenDisplay();
    void stopScreenServer();
    void openScreenWindow(const std::string& script);
    // The window's cursor (1-based) and size, as screen's `info` reports them.
    struct WindowInfo {
        std::pair<int, int> cursor{-1, -1};
        std::pair<int, int> size{-1, -1};
    };
    WindowInfo screenInfo() const;
    void screenType(std::string_view bytes);
    void screenResize(int columns, int rows);
    void resizeWindow(int columns, int rows);
    Rows screenHardcopy(bool withHistory) const;

    SessionOptions options_;
    std::string root_;  // holds dir_ and ctl_
    std::string dir_;
    std::string ctl_;
    std::string socket_;
    // tmux only: the client every command goes through once the server runs.
    mutable TmuxControl control_;
    std::vector<std::string> panes_;  // tmux only: the pane of each copy, by its run's number
    // A copy of the emulator's end of each copy's terminal (terminal_end.h), by run; -1 unknown.
    std::vector<int> emulatorEnds_;
    int started_ = 0;
    int current_ = 0;  // the copy the members refer to
    // GNU screen only: the pseudo-terminal of the one display attached to the session, whose
    // size the windows take, and the processes that attach it and read what it draws.
    int displayFd_ = -1;
    pid_t displayPid_ = -1;
    pid_t drainPid_ = -1;
    mutable int hardcopies_ = 0;  // numbers each hardcopy's file
};

// The menu exactly as the program draws it, and where the cursor then waits: after " Select: ".
const Rows& menuScreen();
inline constexpr std::pair<int, int> kMenuCursor{10, 13};
// The text that ends every drawing of the menu; count it in output() to count the drawings.
inline constexpr std::string_view kMenuPrompt = " Select: ";

// Pads or trims to exactly `count` rows, for whole-screen comparisons in assertions.
Rows padRows(Rows rows, std::size_t count);

// How many times `part` occurs in `text`, overlapping occurrences included.
std::size_t countOf(std::string_view text, std::string_view part);

// Files of the test directory.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, std::string_view bytes);

// A record's 72 bytes, field by field, for files the program itself would never write.
std::string recordBytes(std::int32_t id, std::string_view name, std::string_view major,
                        std::string_view city, float average, std::int32_t inUse = 1);
// A register of `slots` free slots with the given records placed at their slots.
std::string registerBytes(int slots, const std::vector<std::pair<int, std::string>>& placed);
