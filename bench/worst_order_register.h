// A full register in the worst order for the sorted listings' insertion: every slot used, the
// names falling and the averages rising as the slots rise, so that each record read belongs in
// front of all the records read before it.
#pragma once

#include <cstdint>
#include <string>

#include "store/student_record.h"

// The student of `slot` (0 <= slot < kSlotCount) in that register.
StudentRecord worstOrderStudent(std::int32_t slot);

// Writes the whole register (kSlotCount records, slot order) to path; false when it cannot.
bool writeWorstOrderRegister(const std::string& path);
