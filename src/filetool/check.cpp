// check: what in the register would surprise a reader, one line each: damage, and what no class
// holds (an empty name, blanks at a name's ends, a negative average).
#include <string>
#include <vector>

#include "filetool/file_commands.h"
#include "store/register_file.h"
#include "store/versions.h"
#include "tables/tool_support.h"
#include "text/utf8_check.h"

namespace {

// The whole records and the trailing bytes add up to the file's length again. The right length
// adds nothing; a wrong one adds a single line, whatever is wrong with it.
void checkLength(const RegisterContents& contents, const std::string& path,
                 std::vector<std::string>& problems) {
    const auto bytes =
        static_cast<std::int64_t>(contents.records.size() * kRecordSize + contents.trailingBytes);
    if (bytes == kRegisterBytes) return;
    std::string problem = path + ": " + std::to_string(bytes) + " bytes, not " +
                          std::to_string(kRegisterBytes) + " (" + std::to_string(kSlotCount) +
                          " slots of " + std::to_string(kRecordSize) + " bytes)";
    // A file short or long by whole slots gets the first part of the line alone; one cut inside a
    // record gets this part too, which tells the two cases apart.
    if (contents.trailingBytes > 0) {
        problem += "; the last " + std::to_string(contents.trailingBytes) +
                   " bytes are not a whole record";
    }
    problems.push_back(problem);
}

void checkStudent(const StudentRecord& record, std::size_t slot, const std::string& subject,
                  std::vector<std::string>& problems) {
    // One slot may add several lines, or none when slotFaults finds nothing.
    for (const SlotFault& fault : slotFaults(record, slot))
        problems.push_back(subject + ": " + fault.words);
}

// "PATH: slot K, ID N": the slot and the ID that edit and remove take for it.
std::string studentSubject(const std::string& path, std::size_t slot) {
    // The ID is worked out from the slot's position, not read from the record, so it can be given
    // even when the record's texts are damaged.
    return slotSubject(path, slot) + ", ID " +
           std::to_string(idOfSlot(static_cast<std::int64_t>(slot)));
}

void checkFilesBeside(const std::string& path, std::vector<std::string>& problems) {
    for (const FileBesideRegister& file : filesBesideRegister(path.c_str())) {
        // An empty distrust marks a leftover temporary file; otherwise the text is the reason and
        // goes into the line. Either way the file counts as a problem.
        if (file.distrust.empty()) {
            problems.push_back(file.path + ": a temporary file of " + path +
                               " left by a program that has gone");
        } else {
            problems.push_back(file.path + ": not trusted (" + file.distrust + "), left alone");
        }
    }
}

void checkVersions(const std::string& path, std::vector<std::string>& problems) {
    for (const std::string& untrusted : untrustedVersionFiles(path.c_str())) {
        problems.push_back(untrusted + ": made by another user (or a link); no versions of " +
                           path + " are kept while it is there");
    }
}

// A line of paths and findings, its control characters quoted as tellUser quotes them.
void printLine(const std::string& line) { printOut(quoteControlCharacters(line) + "\n"); }

}  // namespace

int checkRegister(const std::string& registerPath) {
    const RegisterContents contents = loadRegister(registerPath);
    if (contents.status != kRegisterOk) return reportRegisterFailure(registerPath, contents.status);
    // Findings are gathered before any is printed, because the summary and the exit status depend
    // on how many there are. They come out in the order of the checks: length, slots, files
    // beside, versions.
    std::vector<std::string> problems;
    checkLength(contents, registerPath, problems);
    std::size_t students = 0;
    // The loop runs over the records that were read, not over kSlotCount, so a short file is not
    // read past its end.
    for (std::size_t slot = 0; slot < contents.records.size(); ++slot) {
        const StudentRecord& record = contents.records[slot];
        if (holdsStudent(record)) {
            ++students;
            checkStudent(record, slot, studentSubject(registerPath, slot), problems);
        } else if (record.inUse != kSlotFree) {
            // Such a slot is neither free nor a student: an inUse of 7 gives this line, the count
            // of students stays as it was, and the fields are not examined.
            problems.push_back(slotSubject(registerPath, slot) + ": inUse is " +
                               std::to_string(record.inUse) + ", not 0 or 1");
        }
    }
    checkFilesBeside(registerPath, problems);
    checkVersions(registerPath, problems);
    for (const std::string& problem : problems)
        printLine(problem);
    std::string summary = registerPath + ": " + countOf(contents.records.size(), "slot", "slots") +
                          ", " + countOf(students, "student", "students") + ", ";
    summary += problems.empty() ? "no problems" : countOf(problems.size(), "problem", "problems");
    printLine(summary);
    return checkOutput(problems.empty() ? kExitSuccess : kExitDataProblem);
}
