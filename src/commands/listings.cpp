#include "commands/listings.h"

#include "commands/command_support.h"
#include "commands/sorted_table.h"
#include "console/console.h"
#include "console/student_row.h"
#include "store/student_record.h"

namespace {

constexpr int kFirstTableRow = 6;

struct ListingHeading {
    const char* title;
    std::size_t underlineLength;
};

constexpr ListingHeading kByIdHeading{"Student's Information (Sorted bt ID)", 35};
constexpr ListingHeading kByNameHeading{"Student's Information (Sorted bt Name)", 38};
constexpr ListingHeading kByAverageHeading{"Student's Information (Sorted bt Avrage)", 39};

// Row 1 stays empty; title on row 2, underline on row 3, column header from row 4.
void writeHeading(const ListingHeading& heading) {
    writeLineEnd();
    writeText(heading.title);
    writeLineEnd();
    writeUnderline(heading.underlineLength);
    writeLineEnd();
    writeText(kColumnHeader);
}

using Insertion = bool (*)(SortedTable&, const StudentRecord&);

// Reads the whole register, inserts every used record, closes the file and draws the table.
void listSorted(const char* path, const ListingHeading& heading, Insertion insert) {
    if (!openRegisterForReading(path)) return;
    writeHeading(heading);
    SortedTable table;
    while (readNextRecord()) {
        // A full table ignores used records beyond the slot count; the scan still runs to the end.
        if (holdsStudent(currentRecord)) insert(table, currentRecord);
    }
    closeRegister();
    for (std::int32_t k = 0; k < table.count; ++k) {
        printStudentRow(sortedEntry(table, k), kTableColumn, kFirstTableRow + k);
    }
    getch();
}

}  // namespace

void listById(const char* path) {
    if (!openRegisterForReading(path)) return;
    writeHeading(kByIdHeading);
    int row = kFirstTableRow;
    while (readNextRecord()) {
        if (holdsStudent(currentRecord)) printStudentRow(currentRecord, kTableColumn, row++);
    }
    closeRegister();
    getch();
}

void listByName(const char* path) { listSorted(path, kByNameHeading, insertByName); }

void listByAverage(const char* path) { listSorted(path, kByAverageHeading, insertByAverage); }
