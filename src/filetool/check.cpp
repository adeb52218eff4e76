// check: what in the register would surprise a reader, one line each.
#include <cstring>
#include <string>
#include <vector>

#include "filetool/file_commands.h"
#include "filetool/tool_support.h"
#include "store/register_file.h"
#include "store/versions.h"
#include "text/utf8_check.h"

namespace {

void checkLength(const RegisterContents& contents, const std::string& path,
                 std::vector<std::string>& problems) {
    const auto bytes =
        static_cast<std::int64_t>(contents.records.size() * kRecordSize + contents.trailingBytes);
    if (bytes == kRegisterBytes) return;
    std::string problem = path + ": " + std::to_string(bytes) + " bytes, not " +
                          std::to_string(kRegisterBytes) + " (" + std::to_string(kSlotCount) +
                          " slots of " + std::to_string(kRecordSize) + " bytes)";
    if (contents.trailingBytes > 0) {
        problem += "; the last " + std::to_string(contents.trailingBytes) +
                   " bytes are not a whole record";
    }
    problems.push_back(problem);
}

void checkStudent(const StudentRecord& record, std::size_t slot, const std::string& subject,
                  std::vector<std::string>& problems) {
    const std::int64_t slotId = idOfSlot(static_cast<std::int64_t>(slot));
    if (record.id != slotId) {
        problems.push_back(subject + ": holds ID " + std::to_string(record.id) + ", not " +
                           std::to_string(slotId));
    }
    for (const TextField& text : kTextFields) {
        const char(&field)[kTextFieldSize] = record.*text.field;
        if (std::memchr(field, 0, kTextFieldSize) == nullptr) {
            problems.push_back(subject + ": " + text.column + " has no terminator");
        }
        if (!isValidUtf8(fieldText(field))) {
            problems.push_back(subject + ": " + text.column + " is not valid UTF-8");
        }
    }
    if (const char* fault = averageFault(record.average); fault != nullptr) {
        problems.push_back(subject + ": average is " + fault);
    }
}

void checkLeftovers(const std::string& path, std::vector<std::string>& problems) {
    for (const std::string& leftover : leftoverFiles(path.c_str())) {
        problems.push_back(leftover + ": a temporary file of " + path +
                           " left by a program that has gone");
    }
}

void checkVersions(const std::string& path, std::vector<std::string>& problems) {
    for (const std::string& untrusted : untrustedVersionFiles(path.c_str())) {
        problems.push_back(untrusted + ": made by another user (or a link); no versions of " +
                           path + " are kept while it is there");
    }
}

void printLine(const std::string& line) { printOut(line + "\n"); }

}  // namespace

int checkRegister(const std::string& registerPath) {
    const RegisterContents contents = loadRegister(registerPath);
    if (contents.status != kRegisterOk) return reportRegisterFailure(registerPath, contents.status);
    std::vector<std::string> problems;
    checkLength(contents, registerPath, problems);
    std::size_t students = 0;
    for (std::size_t slot = 0; slot < contents.records.size(); ++slot) {
        const StudentRecord& record = contents.records[slot];
        if (holdsStudent(record)) {
            ++students;
            checkStudent(record, slot, slotSubject(registerPath, slot), problems);
        } else if (record.inUse != kSlotFree) {
            problems.push_back(slotSubject(registerPath, slot) + ": inUse is " +
                               std::to_string(record.inUse) + ", not 0 or 1");
        }
    }
    checkLeftovers(registerPath, problems);
    checkVersions(registerPath, problems);
    for (const std::string& problem : problems)
        printLine(problem);
    std::string summary = registerPath + ": " + std::to_string(contents.records.size()) +
                          " slots, " + std::to_string(students) + " students, ";
    if (problems.empty()) {
        summary += "no problems";
    } else {
        summary +=
            std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems");
    }
    printLine(summary);
    return checkOutput(problems.empty() ? kExitSuccess : kExitDataProblem);
}
