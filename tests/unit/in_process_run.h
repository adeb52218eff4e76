// The whole program run in this process, in a private directory, with keys from a pipe, and
// what it sent to its screen.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "menu.h"
#include "store/student_record.h"

// A fresh temporary directory that is the working directory while this lives.
class PrivateDirectory {
  public:
    PrivateDirectory() {
        std::string path = (std::filesystem::temp_directory_path() / "studentdb-unit-XXXXXX");
        if (mkdtemp(path.data()) != nullptr) path_ = path;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~PrivateDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    // The names in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Empties the directory.
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            std::filesystem::remove_all(entry.path());
    }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// How many descriptors this process has open.
inline int openDescriptorCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

// Keys for the entry form storing `count` students, one in each slot from the first.
inline std::string entryBatchKeys(int count) {
    std::string keys = "1" + std::to_string(count) + "\n";
    for (int k = 0; k < count; ++k)
        keys += "Student\n" + std::to_string(kFirstStudentId + k) + "\nCS\nRasht\n12.5\n";
    return keys;
}

struct ProgramRun {
    int status = -1;
    std::string screen;  // every byte sent to the screen
};

// Runs the program with `keys` as its whole input: the bytes wait in a pipe whose writing end
// is closed, so the input ends after them. The screen gets what a terminal would, unless
// `plain`: then what a file given as the standard output would.
inline ProgramRun runWithKeys(std::string_view keys, bool plain = false) {
    ProgramRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const bool written =
        write(fds[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    close(fds[1]);
    const int screen = memfd_create("screen", 0);
    if (written && screen >= 0) {
        consoleSendTerminalSequences(!plain);
        run.status = runStudentDb(fds[0], screen);
        consoleSendTerminalSequences(false);
        const off_t size = lseek(screen, 0, SEEK_END);
        run.screen.resize(static_cast<std::size_t>(size));
        if (pread(screen, run.screen.data(), run.screen.size(), 0) != size) run.screen.clear();
    }
    if (screen >= 0) close(screen);
    close(fds[0]);
    return run;
}
