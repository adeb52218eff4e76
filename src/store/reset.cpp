#include "store/reset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "store/student_record.h"

namespace {

bool isYes(std::int8_t key) { return key == 'Y' || key == 'y'; }
bool isNo(std::int8_t key) { return key == 'N' || key == 'n'; }

// Writes slotCount free slots into the open dataFile, then closes it. Every step is checked:
// a full disk shows up only at the flush or the close. Returns the error number, 0 on success.
int writeBlankSlots(std::int32_t slotCount) {
    int error = 0;
    currentRecord.inUse = 0;
    for (std::int32_t slot = 0; slot < slotCount && error == 0; ++slot) {
        if (std::fwrite(&currentRecord, sizeof currentRecord, 1, dataFile) != 1) error = errno;
    }
    if (error == 0 && std::fflush(dataFile) != 0) error = errno;
    if (std::fclose(dataFile) != 0 && error == 0) error = errno;
    dataFile = nullptr;
    return error;
}

void showFailure(int error) {
    writeText("\n\t The blank data file could not be created: ");
    writeText(std::strerror(error != 0 ? error : EIO));
    writeText(".");
}

}  // namespace

void resetDataFile(const char* path, std::int32_t slotCount) {
    writeText("Student's DataBase \n");
    writeText("------------------ \n\n");
    writeText("\t Do you want to create blank data file ? (Y/N) ");
    std::int8_t key = getch();
    while (!isYes(key) && !isNo(key)) {
        key = getch();
    }
    if (isNo(key)) return;
    writeText("Y");
    dataFile = std::fopen(path, "wb");
    const int error = dataFile == nullptr ? errno : writeBlankSlots(slotCount);
    dataFile = nullptr;
    if (error == 0) {
        writeText("\n\t New data file created.");
    } else {
        showFailure(error);
    }
    getch();
}
