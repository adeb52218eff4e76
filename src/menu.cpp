#include "menu.h"

#include "commands/entry.h"
#include "commands/listings.h"
#include "commands/lookups.h"
#include "console/console.h"
#include "store/reset.h"
#include "store/student_record.h"

namespace {

constexpr const char* kMenuItems[] = {
    "\t 0) Reset Data File.",     "\t 1) Enter New Student.",
    "\t 2) View list by ID.",     "\t 3) View list by Name.",
    "\t 4) View list by Avrage.", "\t 5) Find by ID.",
    "\t 6) Find by Name.",        "\t 7) Exit",
};

// Runs the command of one menu key; false when the key asks to leave.
bool runCommand(std::int8_t key) {
    switch (key) {
        case '0':
            resetDataFile(kDataFileName, kSlotCount);
            break;
        case '1':
            enterStudents(kDataFileName, kSlotCount, kFirstStudentId);
            break;
        case '2':
            listById(kDataFileName);
            break;
        case '3':
            listByName(kDataFileName);
            break;
        case '4':
            listByAverage(kDataFileName);
            break;
        case '5':
            findById(kDataFileName, kFirstStudentId);
            break;
        case '6':
            findByName(kDataFileName);
            break;
        case '7':
            return false;
        default:
            break;
    }
    return true;
}

}  // namespace

std::int8_t showMenu() {
    clrscr();
    writeText("Student's DataBase \n");
    writeText("------------------ \n\n");
    for (const char* item : kMenuItems) {
        writeText(item);
        writeLineEnd();
    }
    writeLineEnd();
    writeText(" Select: ");
    return getch();
}

int runCommandLoop() {
    try {
        for (;;) {
            const std::int8_t key = showMenu();
            // Code 0 leaves at once, without clearing the screen.
            if (key == 0) return 0;
            clrscr();
            if (!runCommand(key)) return 0;
        }
    } catch (const ConsoleEnded&) {
        // The end of input ends the program where it stands: nothing more is written, and the
        // guards of the command have closed its files on the way out.
        return 0;
    }
}

int runStudentDb(int inputFd, int outputFd) {
    resetStoreState();
    consoleOpen(inputFd, outputFd);
    const int status = runCommandLoop();
    consoleClose();
    return status;
}
