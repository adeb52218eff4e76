// remove: frees the slots of the given students.
#include <cstdio>
#include <string>
#include <vector>

#include "filetool/file_commands.h"
#include "filetool/register_access.h"
#include "filetool/tool_support.h"

int removeStudents(const std::string& registerPath, const std::vector<std::int32_t>& ids) {
    const FreedSlots result = freeStudentSlots(registerPath, ids);
    if (result.status != kRegisterOk) return reportRegisterFailure(registerPath, result.status);
    bool allFound = true;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (result.freed[k]) {
            (void)std::printf("%d removed\n", static_cast<int>(ids[k]));
        } else {
            tellUser(std::to_string(ids[k]) + ": no such student");
            allFound = false;
        }
    }
    return allFound ? kExitSuccess : kExitDataProblem;
}
