/*
 * Finds the emulator's master for a terminal by matching the slave's number against the fdinfo of
 * its open files under /proc, duplicates that descriptor through a pidfd, and asks the duplicate
 * for its unread byte count.
 */
#include "terminal_end.h"

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The number of a pseudo-terminal's slave, "/dev/pts/7" -> 7; -1 for any other path.
int terminalIndex(const std::string& terminal) {
    constexpr std::string_view kPrefix = "/dev/pts/";
    if (terminal.rfind(kPrefix, 0) != 0) return -1;
    // stoi throws when no digits follow the prefix, as in "/dev/pts/ptmx", or the number overflows
    // an int.
    try {
        return std::stoi(terminal.substr(kPrefix.size()));
    } catch (const std::exception&) {
        return -1;
    }
}

// The index of the terminal a master descriptor serves, from its fdinfo ("tty-index:"); -1 for
// any other file.
int masterIndex(const fs::path& fdinfo) {
    std::ifstream info(fdinfo);
    for (std::string key; info >> key;) {
        if (key == "tty-index:") {
            int index = -1;
            info >> index;
            return index;
        }
    }
    return -1;
}

}  // namespace

int copyEmulatorEnd(pid_t emulator, const std::string& terminal) {
    const int wanted = terminalIndex(terminal);
    if (wanted < 0) return -1;
    const fs::path process = "/proc/" + std::to_string(emulator);
    std::error_code error;
    // With the error code passed, an unreadable or vanished process gives an empty loop and so -1.
    for (const auto& entry : fs::directory_iterator(process / "fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || target.filename() != "ptmx") continue;
        // Every master links to the same ptmx name, so only the index tells them apart:
        // "/dev/pts/7" needs "tty-index: 7".
        if (masterIndex(process / "fdinfo" / entry.path().filename()) != wanted) continue;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, emulator, 0));
        if (pidfd < 0) return -1;
        const int fd = static_cast<int>(
            syscall(SYS_pidfd_getfd, pidfd, std::stoi(entry.path().filename().string()), 0));
        // The pidfd serves only this one copy; the caller owns the descriptor returned, which is
        // -1 if copying failed.
        close(pidfd);
        return fd;
    }
    return -1;
}

int unreadByEmulator(int emulatorEnd) {
    int unread = -1;
    if (emulatorEnd < 0 || ioctl(emulatorEnd, FIONREAD, &unread) != 0) return -1;
    return unread;
}
