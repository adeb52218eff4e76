// The console run in this process on input from memory, for the console's unit tests.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "console/console.h"

// Runs the console on `input` (a file in memory), its output kept in memory too: the bytes a
// terminal would get, or with `terminalOutput` false the plain text of an output that is not one.
class ConsoleInput {
  public:
    explicit ConsoleInput(const std::string& input, bool decodeKeys = false,
                          bool terminalOutput = true) {
        inputFd_ = memfd_create("input", 0);
        EXPECT_EQ(write(inputFd_, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        lseek(inputFd_, 0, SEEK_SET);
        outputFd_ = memfd_create("output", 0);
        consoleDecodeKeySequences(decodeKeys);
        consoleSendTerminalSequences(terminalOutput);
        consoleOpen(inputFd_, outputFd_);
    }
    ~ConsoleInput() {
        consoleClose();
        consoleDecodeKeySequences(false);
        consoleSendTerminalSequences(false);
        close(inputFd_);
        close(outputFd_);
    }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // Every byte sent to the output so far.
    std::string sent() const {
        std::string bytes(static_cast<std::size_t>(lseek(outputFd_, 0, SEEK_END)), '\0');
        EXPECT_EQ(pread(outputFd_, bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
        return bytes;
    }

  private:
    int inputFd_;
    int outputFd_;
};
