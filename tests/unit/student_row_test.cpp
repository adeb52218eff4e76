// A student's row as a terminal shows it: each field in its columns, a field that reaches the
// next one overwritten by it, and no more bytes than today's way of sending it (fields that do
// not reach the next one go out as one piece with blanks between them; of a field the next one
// overwrites only what stays visible is sent; a piece that is not all printable ASCII, or whose
// gaps are not known to be blank, goes field by field).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/student_row.h"
#include "console_fixture.h"
#include "vt_screen.h"

namespace {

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

constexpr int kColumns = 80;
constexpr int kRows = 24;

struct RowCase {
    const char* label;
    std::vector<StudentRecord> rows;
    int row;
    // The screen's row that shows them (the rows below the window scroll it up), and its text.
    int shownRow;
    std::string shown;
    // At most this many bytes go to the terminal, the clear and the closing line end with them.
    std::size_t budget;
};

// The screen a terminal shows, and a bound on the bytes that drew it: how the console moves
// over the gaps is its own affair, so long as the cells come out right and it sends no more.
TEST(StudentRow, ShowsEachFieldInItsColumnsWithinItsBytes) {
    const RowCase cases[] = {
        {"no field reaches the next: one piece",
         {student("Sara", 17.5F, "CS", "Rasht")},
         1,
         1,
         "8343000        Sara              17.5    CS     Rasht",
         62},
        {"a major that the city overwrites: its start, the city, then what shows after it",
         {student("Sara", 17.5F, "Mathematics", "Qom")},
         1,
         1,
         "8343000        Sara              17.5    MathemaQoms",
         61},
        {"a city shorter than the gap the major leaves: the cells between are blanks",
         {student("Sara", 17.5F, "Computer Sciences", "")},
         1,
         1,
         "8343000        Sara              17.5    Computer Sciences",
         67},
        {"a 19-letter name under the average, a major longer than the city",
         {student("Alexandra Konstanti", 9.0F, "Electrical Engineer", "Rasht")},
         1,
         1,
         "8343000        Alexandra Konstant9       ElectriRashtngineer",
         69},
        {"an average of 11 characters under the major, a major under the city",
         {student("Sara", 1234567.0F, "Physics and Maths", "Qom")},
         1,
         1,
         "8343000        Sara              1.23457ePhysicsQomd Maths",
         67},
        {"a covered major of other characters",
         {student("Sara", 17.5F, "Math\xc3\xa9matiques", "Qom")},
         1,
         1,
         "8343000        Sara              17.5    Math\xc3\xa9maQomues",
         61},
        {"a city of other characters over a major: the major's start, the city, its end",
         {student("Sara", 17.5F, "Mathematics", "S\xc3\xa3o")},
         1,
         1,
         "8343000        Sara              17.5    MathemaS\xc3\xa3os",
         62},
        {"a name of other characters",
         {student("Zo\xc3\xab", 17.5F, "CS", "Rasht")},
         1,
         1,
         "8343000        Zo\xc3\xab               17.5    CS     Rasht",
         48},
        {"over an earlier row: only what the second row writes changes",
         {student("Alexander", 17.5F, "Physics", "Tabriz"), student("Al", 9.0F, "CS", "Ray")},
         1,
         1,
         "8343000        Alexander         97.5    CSysicsRayriz",
         109},
        {"on a row below the window: the line ends scroll it first",
         {student("Sara", 17.5F, "CS", "Rasht")},
         26,
         23,
         "8343000        Sara              17.5    CS     Rasht",
         112},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string sent = sentFor(c.rows, c.row);
        VtScreen terminal(kColumns, kRows, '#');
        terminal.apply(sent);
        EXPECT_EQ(terminal.text(), screenText(kRows, {{c.shownRow, c.shown}}));
        // The closing line end leaves the cursor at the start of the row below.
        EXPECT_EQ(terminal.cursor(), std::make_pair(1, c.shownRow + 1));
        EXPECT_LE(sent.size(), c.budget);
    }
}

}  // namespace
