#include "console/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <iterator>

namespace {

constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 24;
// The signals whose handlers the raw mode installs: those that end the program, then the
// continue and the resize. The stop is caught whether or not the terminal is in raw mode.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
constexpr std::size_t kEndingSignalCount = std::size(kEndingSignals);
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
// The signals whose handlers only note an event, which the console takes between its waits.
constexpr int kNotedSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr std::size_t kWriteSignalCount = std::size(kWriteSignals);

// Everything the terminal's mode and signals hold. The signal handlers read it, so it is set up
// before they are installed.
struct TerminalState {
    int ttyFd = -1;  // the terminal in the program's own mode; -1 when none
    termios saved{};
    termios raw{};
    volatile sig_atomic_t rawActive = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    volatile sig_atomic_t stopAsked = 0;
    // The handlers in place before terminalEnterRaw, put back by terminalRestore.
    struct sigaction endingBefore[kEndingSignalCount] {};
    struct sigaction continueBefore {};
    struct sigaction resizeBefore {};
    // The stop's handler before terminalCatchStops, put back by terminalReleaseStops.
    bool stopsCaught = false;
    struct sigaction stopBefore {};
    // The dispositions in place before ignoreWriteSignals.
    bool writeSignalsIgnored = false;
    struct sigaction writeBefore[kWriteSignalCount] {};
};

TerminalState terminal;

void applySaved() {
    if (terminal.rawActive) {
        tcsetattr(terminal.ttyFd, TCSADRAIN, &terminal.saved);
        terminal.rawActive = 0;
    }
}

void applyRaw() {
    tcsetattr(terminal.ttyFd, TCSADRAIN, &terminal.raw);
    terminal.rawActive = 1;
}

// Installs handler for signal; the handler it replaces goes to `before` when given.
void setHandler(int signal, void (*handler)(int), struct sigaction* before = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, before);
}

void unblock(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Gives the terminal back, then ends the program by the same signal.
void onEndingSignal(int signal) {
    applySaved();
    setHandler(signal, SIG_DFL);
    unblock(signal);
    (void)raise(signal);
}

// A stop is only noted here: the program stops in terminalStopIfAsked, at a moment when it holds
// nothing that another program may be waiting for.
void onStopSignal(int) { terminal.stopAsked = 1; }

void onContinueSignal(int) {
    const int savedErrno = errno;
    // A stop that bypassed SIGTSTP (SIGSTOP) left the mode as it was; re-applying is harmless.
    if (terminal.ttyFd >= 0) applyRaw();
    terminal.continued = 1;
    errno = savedErrno;
}

void onResizeSignal(int) { terminal.resized = 1; }

// True when the signal was ignored when the program started (under nohup, or `trap '' INT`):
// it stays ignored.
bool ignoredAtStart(int signal, struct sigaction& before) {
    (void)sigaction(signal, nullptr, &before);
    return before.sa_handler == SIG_IGN;
}

void installHandlers() {
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
        if (!ignoredAtStart(kEndingSignals[i], terminal.endingBefore[i]))
            setHandler(kEndingSignals[i], onEndingSignal);
    }
    setHandler(SIGCONT, onContinueSignal, &terminal.continueBefore);
    setHandler(SIGWINCH, onResizeSignal, &terminal.resizeBefore);
}

void restoreHandlers() {
    for (std::size_t i = 0; i < kEndingSignalCount; ++i)
        sigaction(kEndingSignals[i], &terminal.endingBefore[i], nullptr);
    sigaction(SIGCONT, &terminal.continueBefore, nullptr);
    sigaction(SIGWINCH, &terminal.resizeBefore, nullptr);
}

}  // namespace

bool terminalEnterRaw(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &terminal.saved) != 0) return false;
    terminal.ttyFd = fd;
    terminal.raw = terminal.saved;
    terminal.raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    // Every line end the console sends is "\r\n", so output needs no translation.
    terminal.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    terminal.raw.c_cflag |= CS8;
    // ISIG stays on: Ctrl-C, Ctrl-\ and Ctrl-Z keep their meaning.
    terminal.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    terminal.raw.c_cc[VMIN] = 1;
    terminal.raw.c_cc[VTIME] = 0;
    terminal.resized = 0;
    terminal.continued = 0;
    installHandlers();
    applyRaw();
    return true;
}

void terminalRestore() {
    if (terminal.ttyFd < 0) return;
    // Handlers first, so that no late SIGCONT can switch the mode back on after the restore.
    restoreHandlers();
    applySaved();
    terminal.ttyFd = -1;
}

bool terminalIs(int fd) { return isatty(fd) != 0; }

void terminalSize(int outputFd, int inputFd, int& columns, int& rows) {
    for (int fd : {outputFd, inputFd}) {
        winsize size{};
        if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns = size.ws_col;
            rows = size.ws_row;
            return;
        }
    }
    columns = kFallbackColumns;
    rows = kFallbackRows;
}

bool terminalTakeResize() {
    if (!terminal.resized) return false;
    terminal.resized = 0;
    return true;
}

void terminalCatchStops() {
    if (terminal.stopsCaught) return;
    terminal.stopAsked = 0;
    terminal.stopsCaught = !ignoredAtStart(SIGTSTP, terminal.stopBefore);
    if (terminal.stopsCaught) setHandler(SIGTSTP, onStopSignal);
}

void terminalReleaseStops() {
    if (!terminal.stopsCaught) return;
    (void)sigaction(SIGTSTP, &terminal.stopBefore, nullptr);
    terminal.stopsCaught = false;
    terminal.stopAsked = 0;
}

bool terminalStopAsked() { return terminal.stopAsked != 0; }

void terminalStopIfAsked() {
    if (!terminal.stopAsked) return;
    terminal.stopAsked = 0;
    const int savedErrno = errno;
    applySaved();
    setHandler(SIGTSTP, SIG_DFL);
    (void)raise(SIGTSTP);
    // Running again: back to the program's own mode, and the screen is drawn again.
    setHandler(SIGTSTP, onStopSignal);
    if (terminal.ttyFd >= 0) applyRaw();
    terminal.continued = 1;
    errno = savedErrno;
}

int terminalPoll(pollfd& ready, int timeoutMs) {
    sigset_t noted;
    sigemptyset(&noted);
    for (const int signal : kNotedSignals)
        sigaddset(&noted, signal);
    // With the noted signals held back, a flag still clear stays clear until ppoll lets them in
    // again, atomically with the start of its wait: one that arrives then ends the wait.
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &noted, &before) != 0) return poll(&ready, 1, timeoutMs);
    int polled = -1;
    if (terminal.stopAsked || terminal.resized || terminal.continued) {
        errno = EINTR;
    } else {
        const timespec limit{timeoutMs / kMillisecondsPerSecond,
                             (timeoutMs % kMillisecondsPerSecond) * kNanosecondsPerMillisecond};
        polled = ppoll(&ready, 1, timeoutMs < 0 ? nullptr : &limit, &before);
    }
    const int savedErrno = errno;
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = savedErrno;
    return polled;
}

bool terminalTakeContinue() {
    if (!terminal.continued) return false;
    terminal.continued = 0;
    return true;
}

void ignoreWriteSignals() {
    if (terminal.writeSignalsIgnored) return;
    for (std::size_t i = 0; i < kWriteSignalCount; ++i)
        setHandler(kWriteSignals[i], SIG_IGN, &terminal.writeBefore[i]);
    terminal.writeSignalsIgnored = true;
}

void restoreWriteSignals() {
    if (!terminal.writeSignalsIgnored) return;
    for (std::size_t i = 0; i < kWriteSignalCount; ++i)
        (void)sigaction(kWriteSignals[i], &terminal.writeBefore[i], nullptr);
    terminal.writeSignalsIgnored = false;
}
