// The system calls through which the store and studentdb-file touch files. The program uses the
// system's own; the tests put in wrappers that fail a chosen call, to see that every failure is
// handled.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat* info);
    int (*stat)(const char* path, struct stat* info);
    ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    int (*flock)(int fd, int operation);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*close)(int fd);
    int (*fcntl)(int fd, int command, int argument);
    int (*lstat)(const char* path, struct stat* info);
    ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
    DIR* (*opendir)(const char* path);
    dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
    int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
    int (*fremovexattr)(int fd, const char* name);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    int (*access)(const char* path, int mode);
    char* (*realpath)(const char* path, char* resolved);
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    int (*openat)(int dir, const char* path, int flags, mode_t mode);
    int (*mkdirat)(int dir, const char* path, mode_t mode);
    int (*unlinkat)(int dir, const char* path, int flags);
    DIR* (*fdopendir)(int fd);
    int (*fstatat)(int dir, const char* path, struct stat* info, int flags);
    int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
};

// The system's own calls.
extern const FileCalls kSystemFileCalls;

// The calls the store makes; kSystemFileCalls unless a test has put in others.
extern FileCalls fileCalls;

// How long a lock that another program holds on the register is waited for before the register
// is reported in use; the tests shorten it.
inline constexpr std::chrono::milliseconds kLockWaitLimit{5000};
extern std::chrono::milliseconds lockWaitLimit;
