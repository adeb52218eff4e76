// The locks on the open register: each taken without blocking and tried again for a few seconds
// at most, checked to be on the file the path names now (the file that replaced it is opened and
// locked instead), and held by the process once for the reads and writes inside it.
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "store/file_calls.h"
#include "store/open_register.h"

namespace {

// How often a lock that another process holds is tried again: often enough to find the short
// gaps that a copy storing a long batch leaves between its groups of writes.
constexpr auto kLockRetryPause = std::chrono::microseconds(100);

// Takes the lock without blocking, trying again every kLockRetryPause for lockWaitLimit at
// most: the program's own copies hold a lock only for a few records' writes and never while they
// wait (registerBeforeWait), so a lock held longer belongs to another program, and the user is told
// rather than left waiting without a word.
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

int lockDataFile(OpenRegister& opened, int operation, bool& taken) {
    taken = false;
    if (opened.heldLock == LOCK_EX || opened.heldLock == operation) return 0;
    int error = lockNamedFile(opened.path.c_str(), opened.flags, dataFile, operation);
    if (error != 0) return error;
    error = checkUndo(opened, operation);
    if (error != 0) {
        unlockFile(dataFile);
        return error;
    }
    opened.heldLock = operation;
    taken = true;
    if (operation == LOCK_EX) removeLeftovers(opened);
    return 0;
}

void releaseHeldLock(OpenRegister& opened) {
    unlockFile(dataFile);
    opened.heldLock = kNoLock;
    opened.tornUndoFound = false;
    opened.keptLockWrites = 0;
}

void unlockDataFile(OpenRegister& opened, bool taken) {
    if (taken) releaseHeldLock(opened);
}

void releaseKeptLock(OpenRegister& opened) {
    if (opened.keptLockWrites > 0) releaseHeldLock(opened);
}

void registerBeforeWait(OpenRegister& opened, [[maybe_unused]] const char* what) {
    releaseKeptLock(opened);
#ifdef STUDENTDB_CHECK_LOCKS
    if (opened.heldLock != kNoLock) {
        (void)std::fprintf(stderr,
                           "studentdb: the program waits for %s while it holds a lock on %s\n",
                           what, opened.path.c_str());
        std::abort();
    }
#endif
}
