#include "filetool/tool_support.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "filetool/file_commands.h"
#include "store/register_file.h"
#include "text/utf8_check.h"

namespace {

// Room for the longest shortest form of a float, "-1.17549435e-38".
constexpr std::size_t kAverageTextRoom = 32;
constexpr const char* kNegativeZero = "-0.0";
constexpr const char* kStandardOutputTitle = "standard output";
constexpr const char* kNotKept = "no copy of the register could be kept before this change: ";

// The reason of the first write to standard output that failed; 0 while none has.
int outputError = 0;
// Set once a failure of the output has been reported, so that it is reported once.
bool outputFailureReported = false;

void keepOutputError() {
    // A stream may fail without setting errno (an error flag from earlier); EIO says as much.
    if (outputError == 0) outputError = errno != 0 ? errno : EIO;
}

// The first failure of the output so far, and no failure kept any longer.
int takeOutputError() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) keepOutputError();
    std::clearerr(stdout);
    const int error = outputError;
    outputError = 0;
    return error;
}

int reportOutputFailure(int error, std::string_view note) {
    if (outputFailureReported) return kExitFailure;
    outputFailureReported = true;
    return reportFailure(kStandardOutputTitle, registerErrorText(error) + std::string(note));
}

}  // namespace

void tellUser(std::string_view line) {
    std::string text(line);
    text += '\n';
    (void)std::fputs(text.c_str(), stderr);
}

int reportFailure(std::string_view subject, std::string_view words) {
    std::string line = kProgramName;
    line += ": ";
    line += subject;
    line += ": ";
    line += words;
    tellUser(line);
    return kExitFailure;
}

void printOut(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) keepOutputError();
}

int checkOutput(int status, std::string_view note) {
    const int error = takeOutputError();
    return error == 0 ? status : reportOutputFailure(error, note);
}

int closeOutput(int status) {
    int error = takeOutputError();
    errno = 0;
    if (std::fclose(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error == 0 ? status : reportOutputFailure(error, {});
}

int reportRegisterFailure(const std::string& path, int status) {
    return reportFailure(path, registerErrorText(status));
}

RegisterContents loadRegister(const std::string& path) {
    RegisterContents contents;
    contents.status = readRegister(path.c_str(), contents.records, contents.trailingBytes);
    return contents;
}

std::string slotSubject(const std::string& path, std::size_t slot) {
    return path + ": slot " + std::to_string(slot);
}

std::string shownText(std::string_view text) {
    if (isPrintableAscii(text)) return std::string(text);
    return replaceControlCharacters(replaceInvalidUtf8(text));
}

std::string averageText(float average) {
    // "-0" would be read by JSON readers as the integer 0, and lose its sign.
    if (average == 0 && std::signbit(average)) return kNegativeZero;
    char text[kAverageTextRoom];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, average);
    return {text, end.ptr};
}

const char* averageFault(float average) {
    if (std::isnan(average)) return "NaN";
    if (std::isinf(average)) return "infinite";
    return nullptr;
}

void tellIfNotKept(const std::string& path, const ChangeVersion& version) {
    if (version.notKept == 0) return;
    (void)reportFailure(path, kNotKept + versionErrorText(version.notKept));
}
