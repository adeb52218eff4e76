#include "commands/listings.h"

#include <memory>

#include "commands/command_support.h"
#include "commands/sorted_table.h"
#include "console/console.h"
#include "console/student_row.h"
#include "store/register_file.h"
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

// Reads the whole register, inserts every used record and draws the table (as far as it was
// read, then why the rest could not be).
void listSorted(const char* path, const ListingHeading& heading, Insertion insert) {
    const DataFileGuard file(path, RegisterAccess::kRead);
    if (!registerOpened(file, path)) return;
    writeHeading(heading);
    // Off the stack, and only for this command.
    const auto table = std::make_unique<SortedTable>();
    int error = 0;
    {
        RegisterScan scan;
        // Once the table is full, used records beyond the slot count are left out; the scan still
        // runs to the end, so that currentRecord ends as the file's last record.
        bool roomLeft = true;
        while (scan.next()) {
            if (roomLeft && holdsStudent(currentRecord)) roomLeft = insert(*table, currentRecord);
        }
        error = scan.error();
    }
    for (std::int32_t k = 0; k < table->count; ++k) {
        printStudentRow(sortedEntry(*table, k), kTableColumn, kFirstTableRow + k);
    }
    if (error != 0) reportReadFailure(path, error, kFirstTableRow + table->count);
    getch();
}

}  // namespace

void listById(const char* path) {
    const DataFileGuard file(path, RegisterAccess::kRead);
    if (!registerOpened(file, path)) return;
    writeHeading(kByIdHeading);
    int row = kFirstTableRow;
    int error = 0;
    {
        RegisterScan scan;
        while (scan.next()) {
            if (holdsStudent(currentRecord)) printStudentRow(currentRecord, kTableColumn, row++);
        }
        error = scan.error();
    }
    if (error != 0) reportReadFailure(path, error, row);
    getch();
}

void listByName(const char* path) { listSorted(path, kByNameHeading, insertByName); }

void listByAverage(const char* path) { listSorted(path, kByAverageHeading, insertByAverage); }
