// A student's row as the terminal gets it: fields that do not reach the next one go out as one
// piece with blanks between them; of a field the next one overwrites only what stays visible is
// sent; a piece that is not all printable ASCII, or whose gaps are not known to be blank, goes
// field by field.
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
        {"a major that the city overwrites: its start, the city, then what shows after it",
         {student("Sara", 17.5F, "Mathematics", "Qom")},
         1,
         "8343000        Sara              17.5    MathemaQoms"},
        {"a city shorter than the gap the major leaves: the cells between are blanks",
         {student("Sara", 17.5F, "Computer Sciences", "")},
         1,
         "8343000        Sara              17.5    Computer Sciences"},
        {"a 19-letter name under the average, a major longer than the city",
         {student("Alexandra Konstanti", 9.0F, "Electrical Engineer", "Rasht")},
         1,
         "8343000        Alexandra Konstant9       ElectriRashtngineer"},
        {"an average of 11 characters under the major, a major under the city",
         {student("Sara", 1234567.0F, "Physics and Maths", "Qom")},
         1,
         "8343000        Sara              1.23457ePhysicsQomd Maths"},
        {"a covered major of other characters: every field sent whole, field by field",
         {student("Sara", 17.5F, "Math\xc3\xa9matiques", "Qom")},
         1,
         "8343000\x1b[8CSara\x1b[14C17.5    Math\xc3\xa9matiques\x1b[1;49HQom"},
        {"a city of other characters over a major: the major's start, the city, its end",
         {student("Sara", 17.5F, "Mathematics", "S\xc3\xa3o")},
         1,
         "8343000        Sara              17.5    MathemaS\xc3\xa3os"},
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
