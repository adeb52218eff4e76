// What an import did to the register, counted against the register before it: the students
// added, changed and left as they were, and those of the register that the input does not hold
// (kept, or dropped by --replace).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "store/student_record.h"

// Of the register's students that the input does not hold, this many are named; the rest counted.
inline constexpr std::size_t kNamedAbsentStudents = 5;

struct ImportSummary {
    std::size_t added = 0;              // into a slot that held no student
    std::size_t changed = 0;            // over a student whose record differs in some byte
    std::size_t unchanged = 0;          // over the same record, byte for byte
    std::vector<StudentRecord> absent;  // the register's students the input does not hold
};

// The summary of storing `students` (in their own slots) over the register's records `before`
// (every whole record; those past kSlotCount slots are not counted).
ImportSummary summaryOf(const std::vector<StudentRecord>& before,
                        const std::vector<StudentRecord>& students);

// The lines that tell it, each after "NAME: " (the register's name, its control characters
// quoted): "3 added, 1 changed, 21 unchanged", then, when some students of the register are not
// in the input, who they are and whether they were kept or dropped (`replaced`).
std::string summaryText(const std::string& registerName, const ImportSummary& summary,
                        bool replaced);
