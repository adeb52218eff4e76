// history, undo and restore: the register's versions listed, put back, forgotten.
#include <ctime>
#include <string>
#include <vector>

#include "filetool/file_commands.h"
#include "store/register_file.h"
#include "store/versions.h"
#include "tables/tool_support.h"

namespace {

// "2027-01-05 14:03", local time.
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M";
// The format fills 16 characters for a four-digit year, plus the terminating null, so longer years
// fit as well.
constexpr std::size_t kTimeRoom = 32;
// The labels of the history are padded to this width, so that the counts line up.
constexpr std::size_t kLabelColumn = 22;
// Place 7 is shown as " 7" and 12 as "12". From 100 on the number is printed whole and pushes the
// rest of its line to the right.
constexpr std::size_t kNumberColumn = 2;
constexpr const char* kColumnGap = "  ";
constexpr const char* kUndoLabel = "undo";
constexpr const char* kRestoreLabel = "restore ";
const std::string kUnsynced = "the change was made, but may not be on the disk yet: ";

// Falls back to the bare count of seconds when the time cannot be converted or formatted, so a
// version with an odd time still gets its line in the history.
std::string localTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[kTimeRoom] = {};
    if (localtime_r(&time, &parts) == nullptr ||
        std::strftime(text, sizeof text, kTimeFormat, &parts) == 0)
        return std::to_string(seconds);
    return text;
}

std::string studentCount(std::size_t students) {
    return std::to_string(students) + (students == 1 ? " student" : " students");
}

// Width is counted in bytes, so a label with multi-byte characters gets fewer spaces than it needs
// on screen. Text already at the width returns first, since the unsigned subtraction below would
// otherwise wrap round. "undo" in a column of 22 gets 18 spaces.
std::string padded(std::string text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string padding(width - text.size(), ' ');
    return right ? padding + text : text + padding;
}

// " 1  2027-01-05 14:03  reset                   26 students"
std::string historyLine(std::size_t place, const VersionInfo& version) {
    return padded(std::to_string(place), kNumberColumn, true) + kColumnGap +
           localTime(version.time) + kColumnGap +
           padded(shownText(version.label), kLabelColumn, false) + kColumnGap +
           studentCount(version.students) + "\n";
}

int reportVersionFailure(const std::string& path, int error) {
    return reportFailure(path, versionErrorText(error));
}

}  // namespace

int showHistory(const std::string& registerPath) {
    std::vector<VersionInfo> versions;
    if (const int error = listVersions(registerPath.c_str(), versions); error != 0)
        return reportVersionFailure(registerPath, error);
    // An empty history is no failure: it gets a line of its own and the success status.
    if (versions.empty()) printOut(registerPath + ": no versions kept\n");
    for (std::size_t k = 0; k < versions.size(); ++k)
        printOut(historyLine(k + 1, versions[k]));
    return checkOutput(kExitSuccess);
}

int forgetHistory(const std::string& registerPath) {
    std::size_t removed = 0;
    const int error = forgetVersions(registerPath.c_str(), removed);
    if (error != 0) return reportVersionFailure(registerPath, error);
    printOut(registerPath + ": " + std::to_string(removed) +
             (removed == 1 ? " version removed\n" : " versions removed\n"));
    return checkOutput(kExitSuccess);
}

// `place` counts from 1 in the order showHistory prints. `undo` does not choose the version; it
// only decides the label given to this change.
int putBackVersion(const std::string& registerPath, std::size_t place, bool undo) {
    std::vector<VersionInfo> versions;
    if (const int error = listVersions(registerPath.c_str(), versions); error != 0)
        return reportVersionFailure(registerPath, error);
    // Place 0 has to be turned away here, because `place - 1` below would wrap round to a huge
    // index.
    if (place < 1 || place > versions.size()) {
        tellUser(registerPath + ": " +
                 (versions.empty()
                      ? std::string("no version to put back")
                      : "no version " + std::to_string(place) + " (the history lists " +
                            std::to_string(versions.size()) + ")"));
        return kExitDataProblem;
    }
    std::string bytes;
    VersionInfo info;
    // The version is fetched by its own number, not by its place in the list. `info` supplies the
    // label, time and student count of the closing message.
    int error = readVersion(registerPath.c_str(), versions[place - 1].number, bytes, info);
    if (error != 0) return reportVersionFailure(registerPath, error);
    // Putting back is itself a change with a label: "undo", or for place 3 "restore 3".
    ChangeVersion version(undo ? std::string(kUndoLabel) : kRestoreLabel + std::to_string(place));
    bool inPlace = false;
    error = replaceRegisterBytes(registerPath.c_str(), bytes, inPlace, Replacing::kAnyRegister,
                                 &version);
    // This code comes first because its words are taken from `version`, not from
    // registerErrorText.
    if (error == kNoVersionKept) return reportFailure(registerPath, notKeptText(version));
    // With `inPlace` set the new bytes are already in the register, so the message must not read
    // as if nothing had changed. The command still returns a failure status.
    if (error != 0 && inPlace)
        return reportFailure(registerPath, kUnsynced + registerErrorText(error));
    if (error != 0) return reportFailure(registerPath, registerErrorText(error));
    printOut("Put back the register as it was before " + shownText(info.label) + " (" +
             localTime(info.time) + "), " + studentCount(info.students) + ".\n");
    return checkOutput(kExitSuccess);
}
