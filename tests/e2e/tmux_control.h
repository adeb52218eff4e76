// One tmux client in control mode (tmux -C), kept open for a whole session: every command goes
// down one socket and its answer comes back in the block tmux frames it with (%begin ... %end, or
// %error when it failed). A command costs a line written and read instead of a tmux process
// started, which is what most of the harness's time went on (a screen read every poll, a key
// sent per key). tmux runs the commands of one client in the order they came, each to its end
// before the next, so an answer shows everything the commands before it did.
//
// tmux also sends every byte each window's program writes down the same socket (%output), and
// always ahead of the answer to any command that comes after tmux read those bytes: the client
// keeps them, window by window. tmux stops reading a program that writes faster than the client
// takes its output, so a thread of the client's own reads the socket all the time. Attach the
// client with ignore-size, so that it never changes the size of a window.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TmuxControl {
  public:
    struct Answer {
        int status = -1;  // 0 when the command succeeded, 1 when it failed, -1 with no answer
        std::string out;  // what it printed (on a failure, its error message)
    };

    TmuxControl() = default;
    ~TmuxControl();
    TmuxControl(const TmuxControl&) = delete;
    TmuxControl& operator=(const TmuxControl&) = delete;

    // Starts a control client of the server at `socket` (the server too, when none runs there)
    // with `commands` as the rest of its command line; they must leave the client attached to a
    // session (a new-session that is not detached, say). Throws std::runtime_error when the
    // client does not answer. The server may run commands sent with run() before these.
    void start(const std::string& socket, const std::vector<std::string>& commands);
    bool attached() const { return fd_ >= 0; }

    // Runs one command, its words as tmux's command-line client takes them (a word ";" is a
    // semicolon, never the end of one command and the start of another), each reaching tmux
    // exactly as given.
    Answer run(const std::vector<std::string>& words);

    // Every byte the program in the pane (its id, "%3") has written, as far as the answers read
    // so far tell: run a command first to have all that tmux had read by then.
    std::string output(const std::string& pane) const;

    // Ends the client (after a kill-server, say).
    void detach();

  private:
    bool send(const std::vector<std::string>& words);
    Answer nextAnswer();
    // The reading thread: answers to the queue, output to outputs_, until the socket closes.
    void readAll();
    bool readLine(std::string& line);
    void keepOutput(std::string_view line);

    int fd_ = -1;
    pid_t pid_ = -1;
    std::thread reader_;
    // Read from the socket; the lines before taken_ are done with (the reading thread's own).
    std::string pending_;
    std::size_t taken_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<Answer> answers_;                               // under mutex_
    std::map<std::string, std::string, std::less<>> outputs_;  // by pane id, under mutex_
    bool closed_ = false;                                      // under mutex_
};
