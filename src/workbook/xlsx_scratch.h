// The private directory in which libxlsxwriter writes the files of a workbook's parts. The
// library removes each file as soon as it has it open, but a helper killed in between would leave
// it behind: so the directory is locked while its helper lives, and each helper that writes a
// workbook first removes the directories of this user whose helper has gone.
#pragma once

#include <string>

class ScratchDirectory {
  public:
    ScratchDirectory() = default;
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    // Removes the directory and whatever the library left in it.
    ~ScratchDirectory();

    // Removes the abandoned directories, then makes $TMPDIR/studentdb-xlsx-XXXXXX (else in /tmp),
    // mode 0700, and holds its lock; false with `failure` in words when it cannot be made.
    bool make(std::string& failure);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;  // the directory, open and locked
};

// The directory where the helper makes its temporary files: $TMPDIR, else /tmp.
std::string temporaryDirectory();
