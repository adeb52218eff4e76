#include "commands/form_version.h"

#include <string>

#include "console/console.h"
#include "store/register_file.h"

namespace {

constexpr const char* kLabelStart = "entry of ";
constexpr const char* kNotKeptStart =
    "\nNo copy of the register could be kept before this change: ";
constexpr const char* kNotKeptEnd = "\n";

}  // namespace

FormVersion::FormVersion() : version_(kLabelStart) { keepVersionBeforeFirstWrite(version_); }

void FormVersion::studentStored() {
    if (told_ || version_.notKept == 0) return;
    told_ = true;
    writeMessage(kNotKeptStart + versionErrorText(version_.notKept) + kNotKeptEnd);
}

void FormVersion::formEnded(std::int32_t stored) {
    // A label that cannot be written leaves the version as "entry of "; it is kept all the same.
    (void)relabelVersion(version_, kLabelStart + std::to_string(stored));
}
