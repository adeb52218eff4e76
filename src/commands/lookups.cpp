#include "commands/lookups.h"

#include <cstdio>
#include <string>

#include "commands/command_support.h"
#include "commands/name_compare.h"
#include "console/console.h"
#include "console/student_row.h"
#include "store/student_record.h"

namespace {

static_assert(sizeof(long) >= sizeof(long long), "the seek takes the whole 64-bit offset");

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

// The byte offset of the slot of id, in 64 bits so that no ID overflows it; negative for an ID
// below the register.
long long slotOffset(std::int32_t id, std::int32_t firstId) {
    return (static_cast<long long>(id) - firstId) * kRecordSize;
}

// Moves to the slot of id. A negative offset makes the seek fail without moving, so the read
// that follows takes slot 0, whose student is then shown only if its stored ID is the query.
void seekToSlot(std::int32_t id, std::int32_t firstId) {
    (void)std::fseek(dataFile, static_cast<long>(slotOffset(id, firstId)), SEEK_SET);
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
// each from the first result row down; returns how many there were.
std::int32_t showNameMatches(const char (&query)[kTextFieldSize]) {
    std::int32_t count = 0;
    while (readNextRecord()) {
        if (holdsStudent(currentRecord) && comparePrefix(currentRecord.name, query) == 0) {
            printStudentRow(currentRecord, kTableColumn, kFirstResultRow + count);
            ++count;
        }
    }
    return count;
}

}  // namespace

void findById(const char* path, std::int32_t firstId) {
    if (!openRegisterForReading(path)) return;
    writeQuestion(kByIdTitle, kByIdUnderlineLength, kByIdPrompt);
    const std::int32_t query = readInteger();
    writeTableHeader();
    seekToSlot(query, firstId);
    // A slot at or past the end of the file yields no record and leaves the table empty.
    if (readNextRecord()) showSlot(query);
    closeRegister();
    getch();
}

void findByName(const char* path) {
    if (!openRegisterForReading(path)) return;
    writeQuestion(kByNameTitle, kByNameUnderlineLength, kByNamePrompt);
    const std::string answer = readLine();
    // The query is kept as a name field is: its first 19 bytes, no character split.
    char query[kTextFieldSize];
    keepFieldText(query, answer);
    writeTableHeader();
    const std::int32_t count = showNameMatches(query);
    writeLineEnd();
    writeInteger(count);
    writeText(kItemsFound);
    closeRegister();
    getch();
}
