// The kernel's protection of links in sticky world-writable directories (fs.protected_symlinks),
// for the tests of links planted there by another user.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";

// Turns the protection on where the machine has not (Debian's own setting is 1, but a machine
// started without its sysctl files has 0) and says whether it is on. It is left on: tests that
// rely on it may run at the same moment.
inline bool protectLinks() {
    const auto setting = [] {
        std::ifstream in(kProtectedSymlinks);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    if (setting() != "1\n") std::ofstream(kProtectedSymlinks) << "1\n";
    return setting() == "1\n";
}
