#include "store/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace {

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int statPath(const char* path, struct stat* info) { return ::stat(path, info); }

}  // namespace

const FileCalls kSystemFileCalls = {
    openFile, ::fstat, statPath,    ::pread,  ::pwrite, ::ftruncate,
    ::fsync,  ::flock, std::rename, ::unlink, ::close,
};

FileCalls fileCalls = kSystemFileCalls;
