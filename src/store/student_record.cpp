#include "store/student_record.h"

#include <cstring>

StudentRecord currentRecord{};
int dataFile = kNoDataFile;

void resetStoreState() {
    currentRecord = StudentRecord{};
    dataFile = kNoDataFile;
}

namespace {

constexpr std::size_t kMaxTextLength = kTextFieldSize - 1;

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes in the UTF-8 character that this lead byte starts; 1 for anything else.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// The longest cut of text at or below kMaxTextLength that splits no UTF-8 character.
std::size_t cutLength(std::string_view text) {
    if (text.size() <= kMaxTextLength) return text.size();
    std::size_t lead = kMaxTextLength;
    while (lead > 0 && kMaxTextLength - lead < 3 &&
           isContinuationByte(static_cast<unsigned char>(text[lead]))) {
        --lead;
    }
    const auto leadByte = static_cast<unsigned char>(text[lead]);
    if (lead < kMaxTextLength && lead + sequenceLength(leadByte) > kMaxTextLength) return lead;
    return kMaxTextLength;
}

}  // namespace

void keepFieldText(char (&field)[kTextFieldSize], std::string_view text) {
    std::memset(field, 0, kTextFieldSize);
    std::memcpy(field, text.data(), cutLength(text));
}

std::string_view fieldText(const char (&field)[kTextFieldSize]) {
    return {field, strnlen(field, kTextFieldSize)};
}
