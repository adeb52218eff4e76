#include "tmux_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// How long an answer may take before the client is taken for lost (a test never waits on tmux
// that long; a hung server would otherwise hang the test).
constexpr auto kAnswerDeadline = std::chrono::seconds(10);
constexpr int kOctalDigits = 3;
constexpr int kOctalBase = 8;
// What the first command sent down the socket prints: the client answers once attached.
constexpr std::string_view kReadyMarker = "studentdb-harness-ready";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A word of a command line as tmux's parser reads it back exactly: in double quotes, every byte
// but letters and digits as an octal escape (so no $, ~, ;, quote or newline means anything).
std::string quoted(std::string_view word) {
    std::string line = "\"";
    for (const char c : word) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            line += c;
            continue;
        }
        char octal[kOctalDigits + 2];
        (void)std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
        line += octal;
    }
    return line + "\"";
}

}  // namespace

TmuxControl::~TmuxControl() { detach(); }

void TmuxControl::start(const std::string& socket, const std::vector<std::string>& commands) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket, "-f", "/dev/null", "-C"};
    argv.insert(argv.end(), commands.begin(), commands.end());
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(fds[1], STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // A client inside tmux refuses to attach to a session.
        unsetenv("TMUX");
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] { readAll(); });
    if (run({"display-message", "-p", std::string(kReadyMarker)}).out !=
        std::string(kReadyMarker) + "\n") {
        throw std::runtime_error("tmux did not start, or its control client did not answer");
    }
}

TmuxControl::Answer TmuxControl::run(const std::vector<std::string>& words) {
    if (!send(words)) return {};
    return nextAnswer();
}

bool TmuxControl::send(const std::vector<std::string>& words) {
    if (fd_ < 0) return false;
    std::string line;
    for (const auto& word : words)
        line += (line.empty() ? "" : " ") + quoted(word);
    line += '\n';
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t wrote = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

TmuxControl::Answer TmuxControl::nextAnswer() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ready =
        answered_.wait_for(lock, kAnswerDeadline, [&] { return !answers_.empty() || closed_; });
    if (!ready || answers_.empty()) return {};
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::string TmuxControl::output(const std::string& pane) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = outputs_.find(pane);
    return found == outputs_.end() ? std::string() : found->second;
}

void TmuxControl::detach() {
    if (fd_ < 0) return;
    // The reading thread sees the socket end; the client, its input end.
    shutdown(fd_, SHUT_RDWR);
    reader_.join();
    close(fd_);
    fd_ = -1;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void TmuxControl::readAll() {
    std::string line;
    while (readLine(line)) {
        // Notices outside a block (output, a window added, a layout changed) are no answer.
        if (startsWith(line, "%output ")) keepOutput(line);
        if (!startsWith(line, "%begin ")) continue;
        // "%begin TIME NUMBER FLAGS": the block ends with the same time, number and flags, so a
        // row of a window that happens to read "%end" does not end it.
        const std::string stamp = line.substr(std::string_view("%begin").size());
        Answer answer;
        while (answer.status < 0 && readLine(line)) {
            if (line == "%end" + stamp || line == "%error" + stamp) {
                answer.status = line == "%end" + stamp ? 0 : 1;
            } else {
                answer.out += line + "\n";
            }
        }
        // Flags 1 mark a command sent down the socket; the blocks of the command line's own
        // (flags 0) may come after the first of them.
        if (answer.status < 0 || stamp.substr(stamp.rfind(' ') + 1) != "1") continue;
        const std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::move(answer));
        answered_.notify_all();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    answered_.notify_all();
}

bool TmuxControl::readLine(std::string& line) {
    for (;;) {
        const std::size_t end = pending_.find('\n', taken_);
        if (end != std::string::npos) {
            line.assign(pending_, taken_, end - taken_);
            taken_ = end + 1;
            return true;
        }
        pending_.erase(0, taken_);
        taken_ = 0;
        char buffer[65536];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void TmuxControl::keepOutput(std::string_view line) {
    // "%output %ID BYTES", each byte below a space and the backslash as an octal escape.
    line.remove_prefix(std::string_view("%output ").size());
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return;
    std::string bytes;
    for (std::size_t at = space + 1; at < line.size(); ++at) {
        if (line[at] != '\\' || at + kOctalDigits >= line.size()) {
            bytes += line[at];
            continue;
        }
        int value = 0;
        for (std::size_t digit = 1; digit <= kOctalDigits; ++digit)
            value = value * kOctalBase + (line[at + digit] - '0');
        bytes += static_cast<char>(value);
        at += kOctalDigits;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    outputs_[std::string(line.substr(0, space))] += bytes;
}
