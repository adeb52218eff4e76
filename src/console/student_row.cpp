#include "console/student_row.h"

#include "console/console.h"

namespace {

// Field columns relative to the row's start column.
constexpr int kNameOffset = 15;
constexpr int kAverageOffset = 33;
constexpr int kMajorOffset = 41;
constexpr int kCityOffset = 48;

}  // namespace

void printStudentRow(const StudentRecord& record, int column, int row) {
    gotoxy(column, row);
    writeInteger(record.id);
    gotoxy(column + kNameOffset, row);
    writeData(fieldText(record.name));
    gotoxy(column + kAverageOffset, row);
    writeAverage(record.average);
    gotoxy(column + kMajorOffset, row);
    writeData(fieldText(record.major));
    gotoxy(column + kCityOffset, row);
    writeData(fieldText(record.city));
}
