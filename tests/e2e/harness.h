// End-to-end harness: runs the built program in its own tmux server at a fixed size, in a fresh
// temporary directory, and reads back what a user would see.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/student_record.h"

using Rows = std::vector<std::string>;

struct SessionOptions {
    int columns = 80;
    int rows = 24;
    // Run the program as an unprivileged user (root ignores file permissions).
    bool unprivileged = false;
    // The program's standard input comes from this file instead of the terminal.
    std::string stdinPath;
};

class TmuxSession {
public:
    explicit TmuxSession(SessionOptions options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // The fresh temporary directory the program runs in; set up files here before start().
    const std::string& dir() const { return dir_; }
    std::string path(std::string_view name) const;

    // Starts the program (a second start runs a second copy in a new window).
    void start();

    void type(std::string_view literal);  // send-keys -l: the bytes as typed
    void key(std::string_view keyName);   // send-keys KEY: "Enter", "Escape", "Up", "C-c", ...
    void sendSignal(int signal);          // to the program's process
    void resize(int columns, int rows);

    Rows screen() const;                          // the visible rows, trailing blanks trimmed
    Rows scrollback() const;                      // history and visible rows together
    std::pair<int, int> cursor() const;           // 1-based column and row
    // Polls the screen until it satisfies the predicate or the deadline passes.
    bool waitFor(const std::function<bool(const Rows&)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // Waits for this exact screen (rows past the given ones must be empty); on time-out,
    // returns false and the caller's assertion shows both screens.
    bool waitForScreen(const Rows& expected,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    bool waitForText(std::string_view text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // True when the screen stays exactly as it is for the given time.
    bool staysUnchanged(std::chrono::milliseconds period = std::chrono::milliseconds(300)) const;

    // Waits for the program to end; its exit status (128 + signal when a signal ended it),
    // or -1 at the deadline.
    int waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // `stty -g` of the pane's terminal before the program started and after it ended.
    std::string ttyBefore() const;
    std::string ttyAfter() const;

private:
    SessionOptions options_;
    std::string dir_;
    std::string socket_;
    int started_ = 0;
};

// Pads or trims to exactly `count` rows, for whole-screen comparisons in assertions.
Rows padRows(Rows rows, std::size_t count);

// Files of the test directory.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, std::string_view bytes);

// A record's 72 bytes, field by field, for files the program itself would never write.
std::string recordBytes(std::int32_t id, std::string_view name, std::string_view major,
                        std::string_view city, float average, std::int32_t inUse = 1);
// A register of `slots` free slots with the given records placed at their slots.
std::string registerBytes(int slots, const std::vector<std::pair<int, std::string>>& placed);
