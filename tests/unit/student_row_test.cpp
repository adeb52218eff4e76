// A student's row as the terminal gets it: fields that do not reach the next one go out as one
// piece with blanks between them; a field the next one overwrites is still sent whole; a piece
// that is not all printable ASCII, or whose gaps are not known to be blank, goes field by field.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/student_row.h"
#include "console_fixture.h"

namespace {

constexpr std::string_view kClear = "\x1b[H\x1b[2J";

StudentRecord student(std::string_view name, float average, std::string_view major,
                      std::string_view city) {
    StudentRecord record{};
    record.id = kFirstStudentId;
    keepFieldText(record.name, name);
    record.average = average;
    keepFieldText(record.major, major);
    keepFieldText(record.city, city);
    record.inUse = 1;
    return record;
}

// What the terminal gets for the rows printed at column 1 of `row` on a cleared screen, up to
// the line end that closes the console.
std::string sentFor(const std::vector<StudentRecord>& rows, int row) {
    ConsoleInput console("");
    clrscr();
    for (const StudentRecord& record : rows)
        printStudentRow(record, 1, row);
    consoleClose();
    return console.sent();
}

std::string lineEnds(int count) {
    std::string ends;
    for (int i = 0; i < count; ++i)
        ends += "\r\n";
    return ends;
}

struct RowCase {
    const char* label;
    std::vector<StudentRecord> rows;
    int row;
    std::string sent;  // after the clear
};

TEST(StudentRow, GoesOutInPiecesOverKnownBlanks) {
    const RowCase cases[] = {
        {"no field reaches the next: one piece",
         {student("Sara", 17.5F, "CS", "Rasht")},
         1,
         "8343000        Sara              17.5    CS     Rasht"},
        {"a major that the city overwrites is sent whole, then the city",
         {student("Sara", 17.5F, "Mathematics", "Qom")},
         1,
         "8343000        Sara              17.5    Mathematics\x1b[1;49HQom"},
        {"a name of other characters: field by field",
         {student("Zo\xc3\xab", 17.5F, "CS", "Rasht")},
         1,
         "8343000\x1b[8CZo\xc3\xab\x1b[15C17.5    CS\x1b[5CRasht"},
        {"over an earlier row: field by field, a move right only over its blanks",
         {student("Alexander", 17.5F, "Physics", "Tabriz"), student("Al", 9.0F, "CS", "Ray")},
         1,
         "8343000        Alexander         17.5    PhysicsTabriz"
         "\x1b[1;1H8343000\x1b[8CAl\x1b[1;34H9\x1b[1;42HCS\x1b[1;49HRay"},
        {"on a row below the window: the line ends scroll it first",
         {student("Sara", 17.5F, "CS", "Rasht")},
         26,
         lineEnds(25) + "8343000        Sara              17.5    CS     Rasht"},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(sentFor(c.rows, c.row), std::string(kClear) + c.sent + "\r\n") << c.label;
    }
}

}  // namespace
