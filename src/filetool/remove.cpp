// remove: frees the slots of the given students.
#include <string>
#include <vector>

#include "filetool/file_commands.h"
#include "store/register_file.h"
#include "tables/tool_support.h"

namespace {

constexpr const char* kMayBeDamaged = " (a slot of these students may be damaged)";
constexpr const char* kVersionLabel = "remove";
constexpr const char* kRemovedAllTheSame = " (the students were removed all the same)";

}  // namespace

int removeStudents(const std::string& registerPath, const std::vector<std::int32_t>& ids) {
    // Only the IDs inside the register name a slot.
    std::vector<std::int32_t> slots;
    for (const std::int32_t id : ids) {
        // Leaves slots shorter than ids when an ID lies outside the register, so the two lists do
        // not share an index.
        if (idInRegister(id)) slots.push_back(static_cast<std::int32_t>(slotOfId(id)));
    }
    std::vector<bool> freed;
    std::vector<StudentRecord> removed;
    bool damaged = false;
    std::string label = kVersionLabel;
    // The label names the IDs as asked for, those outside the register included: "remove 12 15".
    for (const std::int32_t id : ids)
        label += " " + std::to_string(id);
    ChangeVersion version(label);
    const int status = freeSlots(registerPath.c_str(), slots, freed, removed, damaged, &version);
    warnUnguardedWrites(registerPath);
    if (status != kRegisterOk) {
        return reportFailure(registerPath,
                             registerErrorText(status) + (damaged ? kMayBeDamaged : ""));
    }
    tellIfNotKept(registerPath, version);
    bool allFound = true;
    // Walks freed and removed, which run parallel to slots, not to ids. With the middle one of
    // three IDs outside the register, the third ID belongs to slot 1.
    std::size_t slot = 0;
    for (const std::int32_t id : ids) {
        const bool inside = idInRegister(id);
        // inside is tested first, because an outside ID has no entry in freed and slot may already
        // be past its end.
        if (inside && freed[slot]) {
            // Named by the ID asked for: a damaged slot may hold another.
            printOut(std::to_string(id) + " " + shownText(fieldText(removed[slot].name)) +
                     " removed\n");
        } else {
            tellUser(std::to_string(id) + ": no such student");
            allFound = false;
        }
        if (inside) ++slot;
    }
    // One ID not found is enough for kExitDataProblem, though the others are removed. The added
    // text covers output that fails after the removal.
    return checkOutput(allFound ? kExitSuccess : kExitDataProblem, kRemovedAllTheSame);
}
