#include "commands/lookups.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/command_support.h"
#include "commands/id_answer.h"
#include "commands/name_compare.h"
#include "console/console.h"
#include "console/student_row.h"
#include "store/register_file.h"
#include "store/student_record.h"

namespace {

// The row under the column header in the usual case of an answer typed on its prompt's row.
constexpr int kFirstResultRow = 8;

constexpr const char* kByIdTitle = "Find Student by Std ID";
constexpr std::size_t kByIdUnderlineLength = 22;
constexpr const char* kByIdPrompt = "Enter Student ID: ";
constexpr const char* kNotFound = "Not found.";

constexpr const char* kByNameTitle = "Find Student by Name";
constexpr std::size_t kByNameUnderlineLength = 20;
constexpr const char* kByNamePrompt = "Enter Student Name: ";
constexpr const char* kItemsFound = " item(s) found.";

// A line end, the title, a line end, its underline, a line end and the prompt, left waiting.
void writeQuestion(const char* title, std::size_t underlineLength, const char* prompt) {
    writeLineEnd();
    writeText(title);
    writeLineEnd();
    writeUnderline(underlineLength);
    writeLineEnd();
    writeText(prompt);
}

void writeTableHeader() {
    writeLineEnd();
    writeText(kColumnHeader);
}

// The byte offset of the slot of id, in 64 bits so that no ID overflows it. An ID below the
// register reads slot 0, where a seek to a negative position would have left the file; its
// student is then shown only if its stored ID is the query.
std::int64_t slotOffset(std::int32_t id, std::int32_t firstId) {
    return std::max<std::int64_t>(offsetOfSlot(slotOfId(id, firstId)), 0);
}

// Draws the record just read if it is the student of the query, or says that it is not there.
void showSlot(std::int32_t query) {
    if (holdsStudent(currentRecord) && currentRecord.id == query) {
        printStudentRow(currentRecord, kTableColumn, kFirstResultRow);
    } else {
        writeText(kNotFound);
    }
}

// Draws every used record whose name and the query agree over the shorter of the two, one row
// each from the first result row down; returns how many there were, and the reason in `error`
// when the register could not be read to its end.
std::int32_t showNameMatches(const char (&query)[kTextFieldSize], int& error) {
    std::int32_t count = 0;
    RegisterScan scan;
    while (scan.next()) {
        if (holdsStudent(currentRecord) && comparePrefix(currentRecord.name, query) == 0) {
            printStudentRow(currentRecord, kTableColumn, kFirstResultRow + count);
            ++count;
        }
    }
    error = scan.error();
    return count;
}

}  // namespace

void findById(const char* path, std::int32_t firstId) {
    const DataFileGuard file(path, RegisterAccess::kRead);
    if (!registerOpened(file, path)) return;
    writeQuestion(kByIdTitle, kByIdUnderlineLength, kByIdPrompt);
    const IdAnswerRule idRule(firstId);
    const std::int32_t query = readInteger(kByIdPrompt, idRule.rule());
    writeTableHeader();
    bool found = false;
    const int error = readRecordAt(slotOffset(query, firstId), found);
    // A slot at or past the end of the file yields no record and leaves the table empty.
    if (error != 0) {
        reportReadFailure(path, error, kFirstResultRow);
    } else if (found) {
        showSlot(query);
    }
    getch();
}

void findByName(const char* path) {
    const DataFileGuard file(path, RegisterAccess::kRead);
    if (!registerOpened(file, path)) return;
    writeQuestion(kByNameTitle, kByNameUnderlineLength, kByNamePrompt);
    const std::string answer = readLine(kByNamePrompt, kTextAnswerLength);
    // The query is kept as a name field is: its first 19 bytes, no character split.
    char query[kTextFieldSize];
    keepFieldText(query, answer);
    writeTableHeader();
    int error = 0;
    const std::int32_t count = showNameMatches(query, error);
    if (error != 0) {
        reportReadFailure(path, error, kFirstResultRow + count);
    } else {
        writeLineEnd();
        writeInteger(count);
        writeText(kItemsFound);
    }
    getch();
}
