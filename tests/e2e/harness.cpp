// Each session owns a temporary directory with two parts: work/, where the program runs, and
// ctl/, the harness's own files (the emulator's socket, the wrapper script, the pid, exit status
// and terminal settings of every run, GNU screen's log of its output, and in a sanitizer build its
// standard error). Every run gets a window of its own in a private emulator (a tmux server, or a
// GNU screen session); a wrapper script in that window records the terminal settings, runs the
// program, records how it ended and then keeps the window open so that its screen can still be
// read. tmux takes every command through one control client (tmux_control.h), which also keeps
// each window's output.
#include "harness.h"

#include "menu_rows.h"
#include "processes.h"
#include "terminal_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef STUDENTDB_PROGRAM
#error "STUDENTDB_PROGRAM must name the program under test"
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::microseconds kFirstPollInterval{250};
constexpr std::chrono::microseconds kLongestPollInterval{8000};
constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr const char* kSessionName = "studentdb";
constexpr const char* kTempTemplate = "/tmp/studentdb-e2e-XXXXXX";
constexpr int kHistoryLimit = 50000;
// The unprivileged account (nobody/nogroup on Debian).
constexpr const char* kUnprivilegedId = "65534";
constexpr mode_t kOpenDirMode = 0755;
constexpr mode_t kProgramMode = 0755;
constexpr mode_t kScriptMode = 0700;
constexpr mode_t kFifoMode = 0600;
// GNU screen insists on a socket directory that only its user may enter.
constexpr mode_t kScreenDirMode = 0700;
// What the display attached to a screen session claims to be; it only decides how screen draws
// on the display, never what the window shows.
constexpr const char* kDisplayTerm = "xterm";
// Typed bytes per `stuff` command: screen drops a command line of about 1000 bytes or more, and
// an escaped byte takes four.
constexpr std::size_t kStuffChunk = 128;
constexpr int kOctalDigits = 3;
constexpr int kControlMask = 0x1F;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

Rows splitRows(const std::string& text) {
    Rows rows;
    std::string row;
    for (const char c : text) {
        if (c == '\n') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    if (!row.empty()) rows.push_back(row);
    for (auto& r : rows)
        r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

int readNumber(const std::string& path) {
    std::ifstream in(path);
    int number = 0;
    in >> number;
    return number;
}

// Whether a file of the wrapper's holds its whole line: a reader sees a file that one small
// write fills either empty or whole.
bool written(const std::string& path) {
    const std::string text = readFileBytes(path);
    return !text.empty() && text.back() == '\n';
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
}

// Polls done() until it holds or the deadline passes: soon after the first look (most waits are
// for a program or an emulator that answers within a millisecond or two), then less often.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    std::chrono::microseconds interval = kFirstPollInterval;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(interval);
        interval = std::min(interval * 2, kLongestPollInterval);
    }
}

// The number a text begins with ("123.name" gives 123); 0 when it begins with none.
pid_t leadingNumber(const std::string& text) {
    constexpr int kDecimal = 10;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, kDecimal);
    return end == text.c_str() ? 0 : static_cast<pid_t>(number);
}

std::string showRows(const Rows& rows) {
    std::string shown;
    for (const auto& row : rows)
        shown += "|" + row + "\n";
    return shown;
}

// The wrapper that runs in each window. $1 is the run's number; the program's command line is
// baked in when the session starts it. It runs the program as a job of its own, in the terminal's
// foreground, as an interactive shell would: so the interrupt keys reach the program alone, and a
// stop (Ctrl-Z) really stops it until the harness brings it back with fg. Each file it records
// (pid, terminal settings, status) is one line that one write puts there: the harness takes it as
// written once it ends with its newline (see written()), so no file is first made under another
// name and moved, at a process each.
std::string wrapperScript(const std::string& ctl, const std::string& programCommand,
                          const std::string& stdinPath) {
    const std::string input = stdinPath.empty() ? "" : " < " + shellQuote(stdinPath);
    // Sanitizer reports go to standard error (UBSan's even when log_path names a file), so in a
    // sanitizer build the program's standard error is kept for the check at the session's end.
    const std::string errors = kSanitizerBuild ? "\"$ctl/san/stderr.$n\"" : "&2";
    std::ostringstream s;
    s << "#!/bin/sh\n"
      << "n=\"$1\"\n"
      << "ctl=" << shellQuote(ctl) << "\n"
      << "echo $$ > \"$ctl/wrapper.$n\"\n"
      << "set -m\n"
      << "trap : INT QUIT TSTP\n"
      << "ulimit -c 0\n"
      // Wait until the harness records the window's output.
      << "read go < \"$ctl/go.$n\"\n"
      << "stty -g > \"$ctl/tty-before.$n\"\n"
      << "export ASAN_OPTIONS=detect_leaks=1\n"
      << "export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1\n"
      // The program gets its standard error through fd 3: the shell's own stays quiet, so its
      // job messages ("Terminated") never reach the screen.
      << "sh -c 'echo $$ > \"$1\"; shift; exec \"$@\" 2>&3 3>&-' sh "
         "\"$ctl/pid.$n\" "
      << programCommand << input << " 3>" << errors << " 2>/dev/null\n"
      << "status=$?\n"
      // A stopped program is still a job: wait for the harness to bring it back.
      << "jobs -p > \"$ctl/jobs.$n\"\n"
      << "while [ -s \"$ctl/jobs.$n\" ]; do\n"
      << "  : > \"$ctl/stopped.$n\"\n"
      << "  read go < \"$ctl/resume.$n\"\n"
      << "  rm -f \"$ctl/stopped.$n\"\n"
      << "  fg > /dev/null 2>&1\n"
      << "  status=$?\n"
      << "  jobs -p > \"$ctl/jobs.$n\"\n"
      << "done\n"
      << "stty -g > \"$ctl/tty-after.$n\"\n"
      << "echo \"$status\" > \"$ctl/status.$n\"\n"
      << "exec sleep 1000000\n";
    return s.str();
}

// Writes one line into a fifo once its reader has opened it.
bool releaseFifo(const std::string& fifo, std::chrono::milliseconds deadline) {
    int fd = -1;
    const bool opened = pollUntil(
        [&] {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        },
        deadline);
    if (!opened) return false;
    const ssize_t written = write(fd, "\n", 1);
    close(fd);
    return written == 1;
}

// ---- GNU screen ----------------------------------------------------------------------------

// A key by its tmux name, the bytes tmux sends for it, and for the keys that take modifiers
// the number and final byte of the CSI form that carries them (ESC [ number ; modifiers final).
struct ScreenKey {
    std::string_view name;
    std::string_view bytes;
    std::string_view number;
    char final;
};

constexpr ScreenKey kScreenKeys[] = {
    {"Enter", "\r", "", 0},         {"Escape", "\x1b", "", 0},      {"BSpace", "\x7f", "", 0},
    {"Tab", "\t", "", 0},           {"Space", " ", "", 0},          {"Up", "\x1b[A", "1", 'A'},
    {"Down", "\x1b[B", "1", 'B'},   {"Right", "\x1b[C", "1", 'C'},  {"Left", "\x1b[D", "1", 'D'},
    {"Home", "\x1b[1~", "1", 'H'},  {"End", "\x1b[4~", "1", 'F'},   {"IC", "\x1b[2~", "2", '~'},
    {"DC", "\x1b[3~", "3", '~'},    {"PPage", "\x1b[5~", "5", '~'}, {"NPage", "\x1b[6~", "6", '~'},
    {"F1", "\x1bOP", "1", 'P'},     {"F2", "\x1bOQ", "1", 'Q'},     {"F3", "\x1bOR", "1", 'R'},
    {"F4", "\x1bOS", "1", 'S'},     {"F5", "\x1b[15~", "15", '~'},  {"F6", "\x1b[17~", "17", '~'},
    {"F7", "\x1b[18~", "18", '~'},  {"F8", "\x1b[19~", "19", '~'},  {"F9", "\x1b[20~", "20", '~'},
    {"F10", "\x1b[21~", "21", '~'}, {"F11", "\x1b[23~", "23", '~'}, {"F12", "\x1b[24~", "24", '~'},
};

// xterm's modifier parameter: 1 plus 1 for Shift, 2 for Alt (Meta), 4 for Ctrl.
constexpr int kShiftBit = 1;
constexpr int kMetaBit = 2;
constexpr int kCtrlBit = 4;
constexpr char kDeleteByte = 0x7F;

// The bytes of a key named as tmux names it: a name of kScreenKeys or one character, each with
// any of the prefixes C-, S- and M-.
std::string screenKeyBytes(std::string_view name) {
    const std::string_view whole = name;
    int modifiers = 0;
    for (;;) {
        if (name.size() > 2 && name[1] == '-' &&
            (name[0] == 'C' || name[0] == 'S' || name[0] == 'M')) {
            modifiers |= name[0] == 'C' ? kCtrlBit : name[0] == 'S' ? kShiftBit : kMetaBit;
            name.remove_prefix(2);
        } else {
            break;
        }
    }
    const auto* key = std::find_if(std::begin(kScreenKeys), std::end(kScreenKeys),
                                   [&](const ScreenKey& k) { return k.name == name; });
    if (key != std::end(kScreenKeys) && (modifiers == 0 || !key->number.empty())) {
        if (modifiers == 0) return std::string(key->bytes);
        return "\x1b[" + std::string(key->number) + ";" + std::to_string(1 + modifiers) +
               key->final;
    }
    // One character, or Space, with Ctrl and Meta.
    const char c = name == "Space" ? ' ' : name.size() == 1 ? name[0] : '\0';
    if (c == '\0' || (modifiers & kShiftBit) != 0)
        throw std::invalid_argument("no such key for screen: " + std::string(whole));
    std::string bytes(1, c);
    if ((modifiers & kCtrlBit) != 0)
        bytes[0] = c == '?' ? kDeleteByte : static_cast<char>(c & kControlMask);
    if ((modifiers & kMetaBit) != 0) bytes.insert(0, "\x1b");
    return bytes;
}

// `stuff` reads ^X, \ and $NAME escapes in its text: every byte but letters, digits and
// spaces goes as an octal escape, so the window gets exactly these bytes.
std::string stuffEscaped(std::string_view bytes) {
    std::string escaped;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || byte == ' ') {
            escaped += c;
            continue;
        }
        char octal[kOctalDigits + 2];
        (void)std::snprintf(octal, sizeof octal, "\\%03o", byte);
        escaped += octal;
    }
    return escaped;
}

// The configuration of every screen session: nothing drawn over the window (no startup message,
// status line or caption), a history as long as tmux's, every byte of each window's output in
// ctl/output.<window> as it arrives, and new windows in the program's directory.
std::string screenConfig(const std::string& dir, const std::string& ctl) {
    std::ostringstream s;
    s << "startup_message off\n"
      << "hardstatus off\n"
      << "defscrollback " << kHistoryLimit << "\n"
      << "defutf8 on\n"
      // Ctrl-S and Ctrl-Q go to the program.
      << "defflow off\n"
      // Windows are not logins: nothing is written to utmp.
      << "deflogin off\n"
      // A display that reads slowly never holds the program's output back.
      << "defnonblock on\n"
      // The notice of each hardcopy neither stays nor delays the next command.
      << "msgwait 0\n"
      << "msgminwait 0\n"
      << "deflog on\n"
      << "logfile " << ctl << "/output.%n\n"
      << "logfile flush 0\n"
      << "chdir " << dir << "\n";
    return s.str();
}

// Hardcopy writes each cell as the low byte of its character: right for ASCII and Latin-1, which
// this turns into UTF-8; a character past U+00FF does not survive it.
std::string latin1ToUtf8(const std::string& latin1) {
    constexpr unsigned kAsciiEnd = 0x80;
    constexpr unsigned kLeadBits = 0xC0;
    constexpr unsigned kContinuationBits = 0x80;
    constexpr unsigned kSixBits = 0x3F;
    constexpr int kSixBitShift = 6;
    std::string utf8;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kAsciiEnd) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(kLeadBits | (byte >> kSixBitShift));
            utf8 += static_cast<char>(kContinuationBits | (byte & kSixBits));
        }
    }
    return utf8;
}

std::vector<std::string> screenArgv(const std::string& screenDir,
                                    const std::vector<std::string>& args) {
    // Through env: the socket directory is the session's own, whatever the test's environment.
    std::vector<std::string> argv = {"env", "-u", "STY", "SCREENDIR=" + screenDir, "screen"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<char*> argvPointers(std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (auto& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return pointers;
}

void setWindowSize(int fd, int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (ioctl(fd, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ failed");
}

void stopChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

const char* emulatorName(Emulator emulator) {
    return emulator == Emulator::Screen ? "Screen" : "Tmux";
}

MultiplexerSession::MultiplexerSession(SessionOptions options) : options_(std::move(options)) {
    std::string base = kTempTemplate;
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = base;
    dir_ = root_ + "/work";
    ctl_ = root_ + "/ctl";
    socket_ = ctl_ + "/sock";
    fs::create_directory(dir_);
    fs::create_directory(ctl_);
    fs::create_directory(ctl_ + "/san");
    chmod(root_.c_str(), kOpenDirMode);
    chmod(dir_.c_str(), kOpenDirMode);
    chmod(ctl_.c_str(), kOpenDirMode);
    // No destructor runs for a session that fails to start: leave nothing behind.
    try {
        if (inScreen()) {
            startScreenServer();
        } else {
            startTmuxServer();
        }
    } catch (...) {
        if (inScreen()) {
            stopScreenServer();
        } else {
            tmux({"kill-server"});
            control_.detach();
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        throw;
    }
}

void MultiplexerSession::startTmuxServer() {
    // The control client starts the server with a session, attached to it (a placeholder window
    // keeps it alive). The server may read the client's first commands before it has made the
    // session: the settings go once the session is there. Every run of the program gets a window
    // of its own, made after these settings so that they apply to it.
    control_.start(socket_, {"new-session", "-s", kSessionName, "-f", "ignore-size", "-x",
                             std::to_string(options_.columns), "-y", std::to_string(options_.rows),
                             "-c", dir_, "exec sleep 1000000"});
    if (!pollUntil(
            [&] {
                return tmux({"has-session", "-t", kSessionName}).status == 0;
            },
            kStartDeadline)) {
        throw std::runtime_error("tmux did not make its session");
    }
    const auto size = std::to_string(options_.columns) + "x" + std::to_string(options_.rows);
    const std::vector<std::vector<std::string>> commands = {
        {"set", "-g", "status", "off"},
        {"set", "-g", "history-limit", std::to_string(kHistoryLimit)},
        {"set", "-g", "remain-on-exit", "on"},
        {"set", "-g", "scroll-on-clear", "off"},
        {"set", "-t", kSessionName, "default-size", size},
    };
    for (const auto& command : commands) {
        const auto result = tmux(command);
        if (result.status != 0)
            throw std::runtime_error("tmux did not take its settings: " + result.out);
    }
}

MultiplexerSession::~MultiplexerSession() {
    // An exception out of a destructor ends the whole test run (std::terminate): what goes wrong
    // here is reported as a failure of the test instead.
    try {
        for (const int end : emulatorEnds_)
            if (end >= 0) close(end);
        emulatorEnds_.clear();
        // Nothing may write into the directory once it is being removed: stop every wrapper first.
        for (int run = 1; run <= started_; ++run) {
            const int wrapper = readNumber(runFile("wrapper", run));
            if (wrapper > 0) kill(wrapper, SIGKILL);
            const int pid = readNumber(runFile("pid", run));
            if (pid > 0 && !written(runFile("status", run))) kill(pid, SIGKILL);
        }
        if (inScreen()) {
            stopScreenServer();
        } else {
            tmux({"kill-server"});
            control_.detach();
        }
        reportSanitizerLogs();
        pollUntil(
            [&] {
                std::error_code ignored;
                fs::remove_all(root_, ignored);
                return !fs::exists(root_, ignored);
            },
            kStartDeadline);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the session did not end cleanly: " << error.what();
    }
}

std::string MultiplexerSession::path(std::string_view name) const {
    return dir_ + "/" + std::string(name);
}

MultiplexerSession::CommandResult MultiplexerSession::tmux(const std::vector<std::string>& args,
                                                           bool keepErrors) const {
    // Once the server runs, every command goes through the session's control client.
    if (control_.attached()) {
        auto answer = control_.run(args);
        if (!keepErrors && answer.status != 0) answer.out.clear();
        return {answer.status, std::move(answer.out)};
    }
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto [status, out] = runCommand(argv, keepErrors);
    return {status, std::move(out)};
}

std::string MultiplexerSession::target() const {
    return std::string(kSessionName) + ":" + std::to_string(current_) + ".0";
}

std::string MultiplexerSession::runFile(std::string_view kind, int run) const {
    return ctl_ + "/" + std::string(kind) + "." + std::to_string(run);
}

std::string MultiplexerSession::programCommand() {
    const std::string limit =
        options_.fileSizeLimit > 0
            ? "prlimit --fsize=" + std::to_string(options_.fileSizeLimit) + " -- "
            : "";
    const std::string launcher = options_.launcher.empty() ? "" : options_.launcher + " ";
    if (!options_.unprivileged) return limit + launcher + shellQuote(STUDENTDB_PROGRAM);
    // The build tree may lie where the unprivileged user cannot reach it.
    const std::string copy = ctl_ + "/studentdb";
    if (!fileExists(copy)) {
        fs::copy_file(STUDENTDB_PROGRAM, copy);
        chmod(copy.c_str(), kProgramMode);
    }
    return limit + launcher + "setpriv --reuid=" + kUnprivilegedId + " --regid=" + kUnprivilegedId +
           " --clear-groups -- " + shellQuote(copy);
}

void MultiplexerSession::start() {
    ++started_;
    current_ = started_;
    const std::string script = runFile("run", started_);
    writeFileBytes(script, wrapperScript(ctl_, programCommand(), options_.stdinPath));
    chmod(script.c_str(), kScriptMode);
    const std::string go = runFile("go", started_);
    if (mkfifo(go.c_str(), kFifoMode) != 0 ||
        mkfifo(runFile("resume", started_).c_str(), kFifoMode) != 0) {
        throw std::runtime_error("mkfifo failed");
    }

    if (inScreen()) {
        openScreenWindow(script);
    } else {
        openTmuxWindow(script);
    }

    // The wrapper waits for this line, so no output is written before it is recorded.
    if (!releaseFifo(go, kStartDeadline))
        throw std::runtime_error("the wrapper script did not start");
    // The wrapper's standard input is the window's terminal.
    std::error_code error;
    const auto terminal = fs::read_symlink(
        "/proc/" + std::to_string(readNumber(runFile("wrapper", started_))) + "/fd/0", error);
    emulatorEnds_.resize(static_cast<std::size_t>(started_) + 1, -1);
    emulatorEnds_[static_cast<std::size_t>(started_)] =
        copyEmulatorEnd(emulatorProcess(), terminal.string());
    if (!pollUntil([&] { return written(runFile("pid", started_)); }, kStartDeadline)) {
        throw std::runtime_error("the program did not start");
    }
}

void MultiplexerSession::openTmuxWindow(const std::string& script) {
    const auto window = std::string(kSessionName) + ":" + std::to_string(started_);
    // The window's output reaches the control client from its first byte on.
    auto result = tmux({"new-window", "-d", "-P", "-F", "#{pane_id}", "-t", window, "-c", dir_,
                        shellQuote(script) + " " + std::to_string(started_)});
    if (result.status != 0) throw std::runtime_error("tmux new-window failed: " + result.out);
    panes_.resize(static_cast<std::size_t>(started_) + 1);
    panes_[static_cast<std::size_t>(started_)] = trimmed(result.out);
    const auto wanted = std::to_string(options_.columns) + "x" + std::to_string(options_.rows);
    const auto size =
        tmux({"display-message", "-p", "-t", target(), "#{pane_width}x#{pane_height}"});
    if (trimmed(size.out) != wanted)
        throw std::runtime_error("the pane is " + size.out + ", not " + wanted);
}

void MultiplexerSession::switchTo(int run) {
    if (run < 1 || run > started_)
        throw std::invalid_argument("no such copy of the program: " + std::to_string(run));
    current_ = run;
}

void MultiplexerSession::type(std::string_view literal) {
    if (literal.empty()) return;  // nothing to send, and nothing to wait for
    const long long readBefore = programBytesRead();
    if (inScreen()) {
        screenType(literal);
    } else {
        tmux({"send-keys", "-t", target(), "-l", "--", std::string(literal)});
    }
    awaitDelivery(readBefore);
}

void MultiplexerSession::key(std::string_view keyName) {
    // The keys that the terminal turns into signals bring the program no bytes to read.
    const bool signalKey = keyName == "C-c" || keyName == "C-z" || keyName == "C-\\";
    if (keyName == "C-z") waitUntilProgramWaits();
    const long long readBefore = programBytesRead();
    if (inScreen()) {
        screenType(screenKeyBytes(keyName));
    } else {
        tmux({"send-keys", "-t", target(), std::string(keyName)});
    }
    if (!signalKey) awaitDelivery(readBefore);
}

long long MultiplexerSession::programBytesRead() const {
    const int pid = readNumber(runFile("pid", current_));
    return pid > 0 ? bytesRead(pid) : -1;
}

void MultiplexerSession::awaitDelivery(long long readBefore) const {
    // The emulator writes typed bytes to the terminal a moment after it answered the command.
    // Until then a program waiting for a key would pass for one that took them: delivered once
    // the program has bytes left to read, has read some since, or no longer waits.
    if (readBefore < 0) return;
    (void)pollUntil(
        [&] {
            return programState() != ProgramState::kWaitingForInput ||
                   programBytesRead() != readBefore;
        },
        kStartDeadline);
}

void MultiplexerSession::sendSignal(int signal) {
    const int pid = readNumber(runFile("pid", current_));
    ASSERT_GT(pid, 0) << "the program's pid is unknown";
    ASSERT_EQ(kill(pid, signal), 0) << "kill(" << pid << ", " << signal << "): " << strerror(errno);
}

bool MultiplexerSession::signalIfRunning(int signal) {
    const int pid = readNumber(runFile("pid", current_));
    return pid > 0 && kill(pid, signal) == 0;
}

pid_t MultiplexerSession::pid() const {
    const int pid = readNumber(runFile("pid", current_));
    return pid > 0 ? pid : 0;
}

bool MultiplexerSession::waitForStop(std::chrono::milliseconds deadline) const {
    return pollUntil([&] { return fileExists(runFile("stopped", current_)); }, deadline);
}

void MultiplexerSession::resume() {
    ASSERT_TRUE(waitForStop(std::chrono::milliseconds(0))) << "the program is not stopped";
    ASSERT_TRUE(releaseFifo(runFile("resume", current_), kStartDeadline));
    // Resumed once the wrapper's fg has given the program the terminal and continued it: a key
    // typed before that (a Ctrl-Z, say) would reach the wrapper instead.
    const pid_t program = pid();
    ASSERT_TRUE(pollUntil(
        [&] {
            const ProcessStat stat = processStat(program);
            return stat.state != 'T' && stat.state != 't' && stat.group == stat.terminalGroup;
        },
        kStartDeadline))
        << "the program did not get the terminal back";
}

void MultiplexerSession::resizeWindow(int columns, int rows) {
    options_.columns = columns;
    options_.rows = rows;
    if (inScreen()) {
        screenResize(columns, rows);
    } else {
        tmux({"resize-window", "-t", std::string(kSessionName) + ":" + std::to_string(current_),
              "-x", std::to_string(columns), "-y", std::to_string(rows)});
        tmux({"set", "default-size", std::to_string(columns) + "x" + std::to_string(rows)});
    }
}

void MultiplexerSession::resizeWhileStopped(int columns, int rows) {
    ASSERT_TRUE(waitForStop(std::chrono::milliseconds(0))) << "the program is not stopped";
    resizeWindow(columns, rows);
}

void MultiplexerSession::resize(int columns, int rows) {
    // tmux hands the new size to the terminal a moment later; the program answers it by drawing
    // its screen anew (a clear first), and only then is the resize over for the program too.
    constexpr std::string_view kClear = "\x1b[2J";
    waitUntilProgramWaits();
    const std::size_t clearsBefore = countOf(output(), kClear);
    const auto size = std::to_string(columns) + "x" + std::to_string(rows);
    resizeWindow(columns, rows);
    EXPECT_TRUE(waitForOutput([&](const std::string& output) {
        return countOf(output, kClear) > clearsBefore;
    })) << "the program did not draw its screen again after the resize to "
        << size;
}

Rows MultiplexerSession::screen() const {
    Rows rows = inScreen() ? screenHardcopy(false)
                           : splitRows(tmux({"capture-pane", "-p", "-t", target()}, false).out);
    return padRows(std::move(rows), static_cast<std::size_t>(options_.rows));
}

Rows MultiplexerSession::scrollback() const {
    if (inScreen()) return screenHardcopy(true);
    return splitRows(tmux({"capture-pane", "-p", "-S", "-", "-E", "-", "-t", target()}, false).out);
}

std::pair<int, int> MultiplexerSession::cursor() const {
    if (inScreen()) return screenInfo().cursor;
    std::istringstream in(
        tmux({"display-message", "-p", "-t", target(), "#{cursor_x} #{cursor_y}"}, false).out);
    int column = -1;
    int row = -1;
    in >> column >> row;
    return {column + 1, row + 1};
}

bool MultiplexerSession::waitFor(const std::function<bool(const Rows&)>& done,
                                 std::chrono::milliseconds deadline) const {
    return pollUntil([&] { return done(screen()); }, deadline);
}

testing::AssertionResult MultiplexerSession::waitForScreen(
    const Rows& expected, std::chrono::milliseconds deadline) const {
    const Rows want = padRows(expected, static_cast<std::size_t>(options_.rows));
    if (waitFor([&](const Rows& rows) { return rows == want; }, deadline)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected screen:\n"
                                       << showRows(want) << "actual screen:\n"
                                       << showRows(screen());
}

testing::AssertionResult MultiplexerSession::waitForText(std::string_view text,
                                                         std::chrono::milliseconds deadline) const {
    const auto hasText = [&](const Rows& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(text) != std::string::npos;
        });
    };
    if (waitFor(hasText, deadline)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no row shows \"" << text << "\"; the screen:\n"
                                       << showRows(screen());
}

bool MultiplexerSession::waitsForInput(std::chrono::milliseconds deadline) const {
    return pollUntil(
        [&] { return programState() == ProgramState::kWaitingForInput && emulatorCaughtUp(); },
        deadline);
}

pid_t MultiplexerSession::emulatorProcess() const {
    if (!inScreen()) return leadingNumber(tmux({"display-message", "-p", "#{pid}"}).out);
    // The session's socket is named PID.NAME.
    const std::string suffix = std::string(".") + kSessionName;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ctl_ + "/screen", error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return leadingNumber(name);
        }
    }
    return 0;
}

void MultiplexerSession::waitUntilProgramWaits() const {
    // A program whose input is a file never waits for a key: it is never waited for.
    if (!options_.stdinPath.empty()) return;
    EXPECT_TRUE(pollUntil([&] { return programState() != ProgramState::kBusy; }, kStartDeadline))
        << "the program did not come to wait for input";
}

bool MultiplexerSession::emulatorCaughtUp() const {
    const auto run = static_cast<std::size_t>(current_);
    // Without a copy of the emulator's end, the caller's other checks (the same screen twice)
    // have to do.
    return run >= emulatorEnds_.size() || unreadByEmulator(emulatorEnds_[run]) <= 0;
}

void MultiplexerSession::waitForEmulator() const {
    EXPECT_TRUE(pollUntil([&] { return emulatorCaughtUp(); }, kStartDeadline))
        << "the emulator did not read what the program wrote";
}

bool MultiplexerSession::staysUnchanged(std::chrono::milliseconds period) const {
    const Rows first = screen();
    const bool settled = pollUntil(
        [&] { return programState() != ProgramState::kBusy || screen() != first; }, period);
    if (!settled) return screen() == first;
    // The emulator may not have drawn the last bytes when the first look was taken: a look once
    // it has read all the program wrote shows them (and a second one, where the emulator's end
    // of the terminal cannot be seen).
    waitForEmulator();
    return screen() == first && screen() == first && programState() != ProgramState::kBusy;
}

MultiplexerSession::ProgramState MultiplexerSession::programState() const {
    if (written(runFile("status", current_))) return ProgramState::kSettled;
    const int pid = readNumber(runFile("pid", current_));
    if (pid <= 0) return ProgramState::kBusy;
    const char state = stateLetter(pid);
    if (state == 'T' || state == 't') return ProgramState::kSettled;
    if (waitsWithoutLimit(systemCallOf(pid)) && unreadInput(pid) == 0) {
        return ProgramState::kWaitingForInput;
    }
    return ProgramState::kBusy;
}

std::string MultiplexerSession::output() const {
    waitForEmulator();
    if (inScreen()) return readFileBytes(runFile("output", current_));
    // tmux sends a window's output down the control client ahead of the answer to any command
    // that comes after it: once a command is answered, the client has every byte tmux had read
    // from the program by then, and so everything any earlier screen() showed.
    tmux({"display-message", "-p", ""});
    return control_.output(panes_.at(static_cast<std::size_t>(current_)));
}

bool MultiplexerSession::waitForOutput(const std::function<bool(const std::string&)>& done,
                                       std::chrono::milliseconds deadline) const {
    return pollUntil([&] { return done(output()); }, deadline);
}

int MultiplexerSession::waitForExit(std::chrono::milliseconds deadline) const {
    const std::string status = runFile("status", current_);
    if (!pollUntil([&] { return written(status); }, deadline)) return -1;
    return std::stoi(readFileBytes(status));
}

std::string MultiplexerSession::ttyBefore() const {
    return trimmed(readFileBytes(runFile("tty-before", current_)));
}

std::string MultiplexerSession::ttyAfter() const {
    return trimmed(readFileBytes(runFile("tty-after", current_)));
}

std::string MultiplexerSession::ttyNow() const {
    if (inScreen()) {
        // The wrapper's standard input is the window's terminal.
        std::error_code error;
        const auto tty = fs::read_symlink(
            "/proc/" + std::to_string(readNumber(runFile("wrapper", current_))) + "/fd/0", error);
        return trimmed(runCommand({"stty", "-g", "-F", tty.string()}).second);
    }
    const auto tty = trimmed(tmux({"display-message", "-p", "-t", target(), "#{pane_tty}"}).out);
    return trimmed(runCommand({"stty", "-g", "-F", tty}).second);
}

// ---- the GNU screen backend ------------------------------------------------------------------
//
// The session starts detached, then gets one display: a pseudo-terminal of the harness's own
// with `screen -r` on it. A detached session keeps every window at 80x24 and ignores `width` and
// `height`; with a display, each window takes the display's size, and a resize of the display's
// terminal resizes the window it shows, as `fit` would. The harness never reads the display: a
// `cat` keeps it drained, and the window is read with hardcopy.

MultiplexerSession::CommandResult MultiplexerSession::screenCommand(
    const std::vector<std::string>& args, bool keepErrors) const {
    std::vector<std::string> withWindow = {"-S", kSessionName, "-p", std::to_string(current_)};
    withWindow.insert(withWindow.end(), args.begin(), args.end());
    auto [status, out] = runCommand(screenArgv(ctl_ + "/screen", withWindow), keepErrors);
    return {status, std::move(out)};
}

void MultiplexerSession::startScreenServer() {
    const std::string screenDir = ctl_ + "/screen";
    fs::create_directory(screenDir);
    chmod(screenDir.c_str(), kScreenDirMode);
    const std::string config = ctl_ + "/screenrc";
    writeFileBytes(config, screenConfig(dir_, ctl_));
    // Window 0 is the placeholder that keeps the session alive; run n gets window n.
    const auto result = runCommand(screenArgv(
        screenDir, {"-c", config, "-dmS", kSessionName, "sh", "-c", "exec sleep 1000000"}));
    if (result.first != 0) throw std::runtime_error("screen did not start: " + result.second);
    attachScreenDisplay();
}

void MultiplexerSession::attachScreenDisplay() {
    displayFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[PATH_MAX];
    if (displayFd_ < 0 || grantpt(displayFd_) != 0 || unlockpt(displayFd_) != 0 ||
        ptsname_r(displayFd_, name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal for the screen display");
    }
    setWindowSize(displayFd_, options_.columns, options_.rows);
    // Everything the children need is made before they are forked.
    std::vector<std::string> attach = screenArgv(ctl_ + "/screen", {"-r", kSessionName});
    // The display's terminal type goes with the other variables, before the command.
    attach.insert(std::find(attach.begin(), attach.end(), "screen"),
                  std::string("TERM=") + kDisplayTerm);
    std::vector<char*> attachArgs = argvPointers(attach);
    std::vector<std::string> drain = {"cat"};
    std::vector<char*> drainArgs = argvPointers(drain);

    // A session just started may not take an attach yet (`screen -r` then ends at once): the
    // display is attached again until it stays.
    const auto startDisplay = [&] {
        displayPid_ = fork();
        if (displayPid_ < 0) throw std::runtime_error("fork failed");
        if (displayPid_ == 0) {
            // A session of its own, with the display's terminal as its controlling terminal.
            setsid();
            const int terminal = open(name, O_RDWR);
            dup2(terminal, STDIN_FILENO);
            dup2(terminal, STDOUT_FILENO);
            dup2(terminal, STDERR_FILENO);
            execvp(attachArgs[0], attachArgs.data());
            _exit(127);
        }
    };
    startDisplay();
    drainPid_ = fork();
    if (drainPid_ < 0) throw std::runtime_error("fork failed");
    if (drainPid_ == 0) {
        dup2(displayFd_, STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(drainArgs[0], drainArgs.data());
        _exit(127);
    }
    // Attached once the placeholder window has the display's size.
    const std::pair<int, int> wanted{options_.columns, options_.rows};
    const bool attached = pollUntil(
        [&] {
            if (waitpid(displayPid_, nullptr, WNOHANG) == displayPid_) startDisplay();
            return screenInfo().size == wanted;
        },
        kStartDeadline);
    if (!attached) throw std::runtime_error("the screen display did not attach");
}

void MultiplexerSession::stopScreenServer() {
    runCommand(screenArgv(ctl_ + "/screen", {"-S", kSessionName, "-X", "quit"}));
    stopChild(displayPid_);
    stopChild(drainPid_);
    if (displayFd_ >= 0) close(displayFd_);
    displayPid_ = drainPid_ = -1;
    displayFd_ = -1;
}

void MultiplexerSession::openScreenWindow(const std::string& script) {
    const std::string number = std::to_string(started_);
    // The new window is made by way of the one before it, which exists.
    current_ = started_ - 1;
    const auto result = screenCommand({"-X", "screen", number, script, number});
    current_ = started_;
    if (result.status != 0) throw std::runtime_error("screen window failed: " + result.out);
    const std::pair<int, int> wanted{options_.columns, options_.rows};
    if (!pollUntil([&] { return screenInfo().size == wanted; }, kStartDeadline)) {
        const auto [columns, rows] = screenInfo().size;
        throw std::runtime_error(
            "the window is " + std::to_string(columns) + "x" + std::to_string(rows) + ", not " +
            std::to_string(options_.columns) + "x" + std::to_string(options_.rows));
    }
}

MultiplexerSession::WindowInfo MultiplexerSession::screenInfo() const {
    // "(column,row)/(width,height)+history ...", the cursor counted from 1.
    const std::string info = screenCommand({"-Q", "info"}, false).out;
    WindowInfo parsed;
    std::istringstream words(info);
    char open1 = 0, comma1 = 0, close1 = 0, slash = 0, open2 = 0, comma2 = 0, close2 = 0;
    words >> open1 >> parsed.cursor.first >> comma1 >> parsed.cursor.second >> close1 >> slash >>
        open2 >> parsed.size.first >> comma2 >> parsed.size.second >> close2;
    if (!words || std::string{open1, comma1, close1, slash, open2, comma2, close2} != "(,)/(,)")
        return {};
    return parsed;
}

void MultiplexerSession::screenType(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kStuffChunk)
        screenCommand({"-X", "stuff", stuffEscaped(bytes.substr(at, kStuffChunk))});
    // Screen takes its commands in order and answers a query only after those before it: once
    // this one is answered, the window has the bytes.
    screenInfo();
}

void MultiplexerSession::screenResize(int columns, int rows) {
    // The display shows this copy's window; that one follows the display's new size.
    screenCommand({"-X", "select", std::to_string(current_)});
    setWindowSize(displayFd_, columns, rows);
    const std::pair<int, int> wanted{columns, rows};
    EXPECT_TRUE(pollUntil([&] { return screenInfo().size == wanted; }, kStartDeadline))
        << "screen did not resize the window to " << columns << "x" << rows;
}

Rows MultiplexerSession::screenHardcopy(bool withHistory) const {
    const std::string file = ctl_ + "/hardcopy." + std::to_string(++hardcopies_);
    std::vector<std::string> args = {"-X", "hardcopy"};
    if (withHistory) args.emplace_back("-h");
    args.push_back(file);
    screenCommand(args, false);
    screenInfo();  // answered once the hardcopy is written
    Rows rows = splitRows(latin1ToUtf8(readFileBytes(file)));
    (void)std::remove(file.c_str());
    return rows;
}

namespace {

// The line LeakSanitizer writes when the program is killed (kill -9) while its leak check at exit
// has stopped the program's threads: the check was cut short, and nothing of the program's own.
constexpr std::string_view kLeakCheckCutShort = "Unable to get registers from thread";

// The report without the lines of a leak check that a kill cut short.
std::string withoutCutLeakChecks(const std::string& report) {
    std::string kept;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        end = end == std::string::npos ? report.size() : end + 1;
        const std::string_view line(report.data() + start, end - start);
        if (line.find(kLeakCheckCutShort) == std::string_view::npos) kept += line;
        start = end;
    }
    return kept;
}

}  // namespace

void MultiplexerSession::reportSanitizerLogs() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ctl_ + "/san", error)) {
        const std::string report = withoutCutLeakChecks(readFileBytes(entry.path()));
        if (!report.empty()) {
            ADD_FAILURE() << "the program wrote to standard error (" << entry.path().filename()
                          << "):\n"
                          << report;
        }
    }
}

const Rows& menuScreen() { return menuRows(); }

Rows padRows(Rows rows, std::size_t count) {
    rows.resize(count);
    return rows;
}

std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("could not write " + path);
}

std::string recordBytes(std::int32_t id, std::string_view name, std::string_view major,
                        std::string_view city, float average, std::int32_t inUse) {
    StudentRecord record{};
    record.id = id;
    // A field may be filled to its last byte, with no terminator.
    std::memcpy(record.name, name.data(), std::min(name.size(), kTextFieldSize));
    std::memcpy(record.major, major.data(), std::min(major.size(), kTextFieldSize));
    std::memcpy(record.city, city.data(), std::min(city.size(), kTextFieldSize));
    record.average = average;
    record.inUse = inUse;
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

std::string registerBytes(int slots, const std::vector<std::pair<int, std::string>>& placed) {
    std::string bytes(static_cast<std::size_t>(slots) * kRecordSize, '\0');
    for (const auto& [slot, record] : placed) {
        if (slot < 0 || slot >= slots || record.size() != static_cast<std::size_t>(kRecordSize)) {
            throw std::invalid_argument("a placed record must be 72 bytes inside the register");
        }
        bytes.replace(static_cast<std::size_t>(slot) * kRecordSize, kRecordSize, record);
    }
    return bytes;
}
