#include "console/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace {

constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 24;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Everything a signal handler touches is set up before the handlers are installed.
int gTtyFd = -1;
termios gSaved{};
termios gRaw{};
volatile sig_atomic_t gRawActive = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;

void applySaved() {
    if (gRawActive) {
        tcsetattr(gTtyFd, TCSADRAIN, &gSaved);
        gRawActive = 0;
    }
}

void applyRaw() {
    tcsetattr(gTtyFd, TCSADRAIN, &gRaw);
    gRawActive = 1;
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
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

void onStopSignal(int) {
    const int savedErrno = errno;
    applySaved();
    setHandler(SIGTSTP, SIG_DFL);
    unblock(SIGTSTP);
    (void)raise(SIGTSTP);
    // Running again: back to the program's own mode.
    setHandler(SIGTSTP, onStopSignal);
    applyRaw();
    gContinued = 1;
    errno = savedErrno;
}

void onContinueSignal(int) {
    const int savedErrno = errno;
    // A stop that bypassed SIGTSTP (SIGSTOP) left the mode as it was; re-applying is harmless.
    if (gTtyFd >= 0) applyRaw();
    gContinued = 1;
    errno = savedErrno;
}

void onResizeSignal(int) { gResized = 1; }

void installHandlers() {
    for (int signal : kEndingSignals)
        setHandler(signal, onEndingSignal);
    setHandler(SIGTSTP, onStopSignal);
    setHandler(SIGCONT, onContinueSignal);
    setHandler(SIGWINCH, onResizeSignal);
}

void removeHandlers() {
    for (int signal : kEndingSignals)
        setHandler(signal, SIG_DFL);
    setHandler(SIGTSTP, SIG_DFL);
    setHandler(SIGCONT, SIG_DFL);
    setHandler(SIGWINCH, SIG_DFL);
}

}  // namespace

bool terminalEnterRaw(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &gSaved) != 0) return false;
    gTtyFd = fd;
    gRaw = gSaved;
    gRaw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    // Every line end the console sends is "\r\n", so output needs no translation.
    gRaw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    gRaw.c_cflag |= CS8;
    // ISIG stays on: Ctrl-C, Ctrl-\ and Ctrl-Z keep their meaning.
    gRaw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    gRaw.c_cc[VMIN] = 1;
    gRaw.c_cc[VTIME] = 0;
    gResized = 0;
    gContinued = 0;
    installHandlers();
    applyRaw();
    return true;
}

void terminalRestore() {
    if (gTtyFd < 0) return;
    // Handlers first, so that no late SIGCONT can switch the mode back on after the restore.
    removeHandlers();
    applySaved();
    gTtyFd = -1;
}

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
    if (!gResized) return false;
    gResized = 0;
    return true;
}

bool terminalTakeContinue() {
    if (!gContinued) return false;
    gContinued = 0;
    return true;
}
