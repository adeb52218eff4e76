#pragma once

#include "store/student_record.h"

// Written at column 1, its headings stand at columns 1, 17, 33, 41 and 49; it leaves the row
// below it empty and the cursor at column 1 two rows down.
inline constexpr const char* kColumnHeader = "ID\t\tName\t\tAvrage\tMajor\tCity\n\n";

// Draws one student on `row`, each field at its own column from `column`: id, then name at +15,
// average at +33, major at +41 and city at +48. Fields are neither cut nor padded, so a wide field
// is overwritten by the next one. Leaves the cursor just after the city.
void printStudentRow(const StudentRecord& record, int column, int row);
