// What the commands of studentdb-file share: messages, the record's fields as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/student_record.h"

inline constexpr const char* kProgramName = "studentdb-file";

// Writes one line to standard error.
void tellUser(std::string_view line);

// Writes "studentdb-file: SUBJECT: WORDS" to standard error and returns kExitFailure.
int reportFailure(std::string_view subject, std::string_view words);

// The register's failure (a status of register_access.h) for path; returns kExitFailure.
int reportRegisterFailure(const std::string& path, int status);

// "PATH: slot K", the start of every message about one slot.
std::string slotSubject(const std::string& path, std::size_t slot);

// The three text fields of a record, with the names of their columns.
struct TextField {
    const char* column;
    char (StudentRecord::*field)[kTextFieldSize];
};
inline constexpr TextField kTextFields[] = {
    {"name", &StudentRecord::name},
    {"major", &StudentRecord::major},
    {"city", &StudentRecord::city},
};
inline constexpr const char* kIdColumn = "id";
inline constexpr const char* kAverageColumn = "average";

// The shortest decimal text that reads back as the same float (17.5, 16.666666, 1e+20).
std::string averageText(float average);

// What is wrong with an average that no decimal text gives: "NaN", "infinite"; null when none.
const char* averageFault(float average);
