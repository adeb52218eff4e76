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

// A full register whose names, majors and cities have mixed lengths (1 to 19 bytes) and include
// UTF-8 text (accented Latin, Persian, Chinese); false when it cannot be written.
bool writeMixedRegister(const std::string& path);

// A full register of names of every length from 1 to 19 bytes (UTF-8 among them), majors that
// run into the city and long cities; false when it cannot be written.
bool writeLongFieldRegister(const std::string& path);

// A foreign file of `records` used records: the worst-order register repeated; false when it
// cannot be written.
bool writeRepeatedRegister(const std::string& path, long records);
