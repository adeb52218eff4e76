#include "commands/entry.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "commands/command_support.h"
#include "console/console.h"
#include "store/reset.h"
#include "store/student_record.h"

namespace {

constexpr const char* kFormTitle = "Enter New Student's Information:";
constexpr std::size_t kFormUnderlineLength = 32;
constexpr const char* kCountPrompt = " How many student? ";
constexpr const char* kNumberSuffix = ") ";
constexpr const char* kNamePrompt = "Name: ";
constexpr const char* kIdPrompt = "ID: ";
constexpr const char* kMajorPrompt = "Major: ";
constexpr const char* kCityPrompt = "City: ";
constexpr const char* kAveragePrompt = "Avrage: ";
constexpr const char* kOutOfRange = "\nID is out of range.\n";
constexpr const char* kCountSuffix = " New entry.";
constexpr const char* kNotWritableBefore = "The register ";
constexpr const char* kNotWritableAfter = " cannot be written: ";
constexpr const char* kNotSaved = "\nThis student was not saved: ";
constexpr const char* kMessageEnd = "\n";

constexpr std::int32_t kUsedSlot = 1;

// True when path can be opened for reading; the probe is closed at once.
bool dataFileExists(const char* path) {
    std::FILE* probe = std::fopen(path, kReadBinary);
    if (probe == nullptr) return false;
    (void)std::fclose(probe);  // only opened to see that it is there
    return true;
}

void closeDataFile() {
    // Every record was flushed and checked when it was written, so nothing is left to lose.
    (void)std::fclose(dataFile);
    dataFile = nullptr;
}

// Tells the user that the register cannot be opened for update, and why, then waits for a key.
void reportNotWritable(const char* path, int error) {
    writeLineEnd();
    writeText(kNotWritableBefore);
    writeData(path);
    writeText(kNotWritableAfter);
    writeText(std::strerror(error));
    writeLineEnd();
    getch();
}

void writeFormHeading() {
    writeLineEnd();
    writeText(kFormTitle);
    writeLineEnd();
    writeUnderline(kFormUnderlineLength);
    writeLineEnd();
    writeText(kCountPrompt);
}

// Each ask* writes its prompt and stores the answer in the field; false once the input has ended.
bool askText(const char* prompt, char (&field)[kTextFieldSize]) {
    writeText(prompt);
    keepFieldText(field, readLine());
    return true;
}

bool askInteger(const char* prompt, std::int32_t& field) {
    writeText(prompt);
    field = readInteger();
    return true;
}

bool askAverage(const char* prompt, float& field) {
    writeText(prompt);
    field = readAverage();
    return true;
}

// Takes one student's five answers into currentRecord; false when the input ended on the way.
bool askStudent() {
    return askText(kNamePrompt, currentRecord.name) && askInteger(kIdPrompt, currentRecord.id) &&
           askText(kMajorPrompt, currentRecord.major) && askText(kCityPrompt, currentRecord.city) &&
           askAverage(kAveragePrompt, currentRecord.average);
}

// Writes currentRecord into its slot and flushes it to the file; on failure returns the errno.
int storeCurrentRecord(std::int64_t slot) {
    const std::int64_t offset = slot * kRecordSize;
    if (offset > std::numeric_limits<long>::max()) return EOVERFLOW;
    errno = 0;
    if (std::fseek(dataFile, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(&currentRecord, sizeof currentRecord, 1, dataFile) != 1 ||
        std::fflush(dataFile) != 0) {
        const int error = errno != 0 ? errno : EIO;
        // The next student is judged on its own write, not on this one's error flag.
        std::clearerr(dataFile);
        return error;
    }
    return 0;
}

// Stores the student just answered when its ID lies in the register; true when it was written.
bool storeStudent(std::int32_t slotCount, std::int32_t firstId) {
    const std::int64_t slot = std::int64_t{currentRecord.id} - firstId;
    if (slot < 0 || slot >= slotCount) {
        writeText(kOutOfRange);
        return false;
    }
    const int error = storeCurrentRecord(slot);
    if (error == 0) return true;
    writeText(kNotSaved);
    writeText(std::strerror(error));
    writeText(kMessageEnd);
    return false;
}

// The form itself on the open dataFile: the number of students stored, or nothing when the input
// ended before the batch was done.
std::optional<std::int32_t> runForm(std::int32_t slotCount, std::int32_t firstId) {
    writeFormHeading();
    const std::int32_t wanted = readInteger();
    std::int32_t stored = 0;
    // A wider counter, so that a count of the largest 32-bit value cannot overflow it.
    for (std::int64_t number = 1; number <= wanted; ++number) {
        writeInteger(static_cast<std::int32_t>(number));
        writeText(kNumberSuffix);
        writeLineEnd();
        if (!askStudent()) return std::nullopt;
        writeLineEnd();
        currentRecord.inUse = kUsedSlot;
        if (storeStudent(slotCount, firstId)) ++stored;
    }
    return stored;
}

}  // namespace

void enterStudents(const char* path, std::int32_t slotCount, std::int32_t firstId) {
    if (!dataFileExists(path)) {
        resetDataFile(path, slotCount);
    }
    dataFile = std::fopen(path, "r+b");
    if (dataFile == nullptr) {
        const int error = errno;
        reportNotWritable(path, error);
        return;
    }
    const std::optional<std::int32_t> stored = runForm(slotCount, firstId);
    closeDataFile();
    if (!stored) return;
    writeLineEnd();
    writeInteger(*stored);
    writeText(kCountSuffix);
    getch();
}
