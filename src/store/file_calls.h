// The system calls through which the store touches files. The program uses the system's own;
// the tests put in wrappers that fail a chosen call, to see that every failure is handled.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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
};

// The system's own calls.
extern const FileCalls kSystemFileCalls;

// The calls the store makes; kSystemFileCalls unless a test has put in others.
extern FileCalls fileCalls;
