// The locks on the open register: each taken without blocking and tried again for a few seconds
// at most, checked to be on the file the path names now (the file that replaced it is opened and
// locked instead), and held by the process once for the reads and writes inside it.
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "store/file_calls.h"
#include "store/open_register.h"

namespace {

// How often a lock that another process holds is tried again: often enough to find the short
// gaps that a copy storing a long batch leaves between its groups of writes.
constexpr auto kLockRetryPause = std::chrono::microseconds(100);

// Takes the lock without blocking, trying again every kLockRetryPause for lockWaitLimit at
// most: the program's own copies hold a lock only for a few records' writes and never while they
// wait, so a lock held longer belongs to another program, and the user is told rather than left
// waiting without a word.
int lockFile(int fd, int operation) {
    const auto deadline = std::chrono::steady_clock::now() + lockWaitLimit;
    for (;;) {
        if (fileCalls.flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        if (std::chrono::steady_clock::now() >= deadline) return kRegisterInUse;
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

void unlockFile(int fd) { (void)fileCalls.flock(fd, LOCK_UN); }

// Whether path still names the file open at fd: the same device and inode.
int namesFile(const char* path, int fd, bool& same) {
    struct stat named {};
    struct stat opened {};
    if (fileCalls.stat(path, &named) != 0 || fileCalls.fstat(fd, &opened) != 0) return errno;
    same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    return 0;
}

}  // namespace

int lockNamedFile(const char* path, int flags, int& fd, int operation) {
    for (int reopened = 0; reopened <= kMaxReopens; ++reopened) {
        int error = lockFile(fd, operation);
        if (error != 0) return error;
        bool same = false;
        error = namesFile(path, fd, same);
        if (error == 0 && same) return 0;
        unlockFile(fd);
        if (error != 0) return error;
        int fresh = -1;
        error = openRegularFile(path, flags, fresh);
        if (error != 0) return error;
        (void)fileCalls.close(fd);
        fd = fresh;
    }
    return EAGAIN;
}

int lockDataFile(int operation, bool& taken) {
    taken = false;
    if (openRegister.heldLock == LOCK_EX || openRegister.heldLock == operation) return 0;
    int error = lockNamedFile(openRegister.path.c_str(), openRegister.flags, dataFile, operation);
    if (error != 0) return error;
    error = checkUndo(operation);
    if (error != 0) {
        unlockFile(dataFile);
        return error;
    }
    openRegister.heldLock = operation;
    taken = true;
    if (operation == LOCK_EX) removeLeftovers();
    return 0;
}

void releaseHeldLock() {
    unlockFile(dataFile);
    openRegister.heldLock = kNoLock;
    openRegister.tornUndoFound = false;
    openRegister.keptLockWrites = 0;
}

void unlockDataFile(bool taken) {
    if (taken) releaseHeldLock();
}
