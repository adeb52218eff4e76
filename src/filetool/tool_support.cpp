#include "filetool/tool_support.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "filetool/file_commands.h"
#include "store/register_file.h"

namespace {

// Room for the longest shortest form of a float, "-1.17549435e-38".
constexpr std::size_t kAverageTextRoom = 32;
constexpr const char* kNegativeZero = "-0.0";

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
