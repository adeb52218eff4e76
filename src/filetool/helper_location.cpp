// The installed place of the workbook helper: the directory of studentdb-file's own executable.
// The tests link a file of their own in place of this one.
#include <unistd.h>

#include <climits>
#include <string>

#include "workbook/workbook_helper.h"

namespace {

constexpr const char* kOwnExecutable = "/proc/self/exe";

}  // namespace

std::string workbookHelperPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink(kOwnExecutable, path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) return {};
    const std::string executable(path, static_cast<std::size_t>(length));
    return executable.substr(0, executable.rfind('/') + 1) + kWorkbookHelperName;
}
