// A file other than the register written whole or not at all: the text goes to a new file beside
// it (new_file.h: never one that was there before), which is synced and then renamed over it,
// so that a failure part-way (a full disk, a file-size limit) leaves the earlier file, or its
// absence, as it was.
#pragma once

#include <string>
#include <string_view>

// Puts text into the file at path; 0 or the errno value of the step that failed. A symbolic link
// stays and the file it leads to is replaced, when the kernel follows it (followLinks); a path
// that names no regular file (a device, a FIFO) is written directly, as it cannot be replaced.
// The temporary files that earlier writers of this path left when they were killed are removed.
int writeWholeFile(const std::string& path, std::string_view text);
