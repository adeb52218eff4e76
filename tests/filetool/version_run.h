// What the tests of the register's versions share: their students, the CSV they import, the
// folder of versions and the words said when no version could be kept.
#pragma once

#include <string>

#include "store/student_record.h"
#include "store/versions.h"
#include "tool_run.h"

inline const StudentRecord kVersionSara = student(8343000, "Sara", "CS", "Rasht", 8.5F);
inline const StudentRecord kVersionMina = student(8343005, "Mina", "EE", "Qom", 9.25F);
inline constexpr const char* kVersionCsvName = "class.csv";
inline constexpr const char* kVersionCsv = "id,name,major,city,average\n8343020,Reza,Math,Ilam,3\n";
inline const std::string kVersionsFolder = std::string(kDataFileName) + kVersionsSuffix;
inline constexpr const char* kNotKeptInPlace =
    "studentdb-file: stud.dat: no copy of the register could be kept before this change: ";
inline constexpr const char* kNotKeptWhole =
    "studentdb-file: stud.dat: No copy of the register could be kept (";
