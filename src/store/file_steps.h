// The small steps that every file the program writes is written with, through the file calls of
// file_calls.h (so that the tests can fail each one): whole writes, links followed, directories
// synced. Each returns 0 or the errno value of the step that failed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "store/store_errors.h"

// A new file gets these permissions less the umask, as a file the standard library creates.
inline constexpr mode_t kNewFileMode = 0666;
inline constexpr mode_t kPermissionBits = 07777;

// A descriptor that is closed when it goes out of scope; fd is -1 while there is none.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
};

// 0 for a call that returned 0, otherwise errno.
int errorOf(int result);

// Writes all count bytes at offset, again after an interruption; put says how many went out.
int writeFully(int fd, const char* bytes, std::size_t count, std::int64_t offset, std::size_t& put);

// Writes all count bytes at the file's current place, as a FIFO, a pipe or a terminal takes them
// (they have no offsets); retried after a signal. 0 or the errno value of the failed write.
int writeAllInOrder(int fd, const char* bytes, std::size_t count);

// Reads up to count bytes at the file's current place, again after an interruption: how many
// were read (0 at the end of the file), or -1 with errno set.
ssize_t readSome(int fd, char* bytes, std::size_t count);

// The directory part of a path: "." when it has none.
std::string directoryOf(const std::string& path);

// The file that path leads to through any symbolic links: path itself when it is no link (it
// need not exist). A link is followed only as the kernel follows it when the file is opened, so
// that its protections apply (in a sticky world-writable directory, a link of another user is
// refused with EACCES); a link that leads to no file is kLinkToNothing.
int followLinks(const char* path, std::string& target);

// Makes the directory's entries (a rename, a new file) durable.
int syncDirectory(const std::string& directory);

// A checksum of bytes (FNV-1a, 32 bits): enough to tell bytes cut off or overwritten from whole
// ones. A long run may be summed in pieces, each piece starting from the sum of those before it.
inline constexpr std::uint32_t kChecksumStart = 2166136261U;
std::uint32_t checksumOf(std::span<const char> bytes, std::uint32_t sum = kChecksumStart);

// Appends the bytes of one value at `at` and moves past them, or takes them back: the fields of
// an entry or a header laid out one after another, in the machine's byte order.
template <typename Value>
void putValue(char*& at, const Value& value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

template <typename Value>
void takeValue(const char*& at, Value& value) {
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
}
