#include "console/key_decoder.h"

#include "console/utf8.h"

namespace {

constexpr unsigned char kEscapeByte = 0x1B;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char kControlSequenceIntroducer = '[';
constexpr char kSingleShiftIntroducer = 'O';
// ESC [ is followed by parameter and intermediate bytes, then one final byte.
constexpr unsigned char kLastParameterByte = 0x3F;
constexpr unsigned char kFirstFinalByte = 0x40;
constexpr unsigned char kLastFinalByte = 0x7E;

constexpr std::size_t kNeedMore = 0;

bool isControlByte(unsigned char byte) { return byte < kFirstPrintable || byte == kDelete; }

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The bytes end here: a key of `length` when the input has paused, else wait for more.
KeyScan endOfBytes(KeyKind kind, std::size_t length, bool paused) {
    return {kind, paused ? length : kNeedMore};
}

// ESC [ parameters and intermediates, up to the final byte.
KeyScan scanControlSequence(std::string_view bytes, bool paused) {
    for (std::size_t at = 2; at < bytes.size(); ++at) {
        const unsigned char byte = byteAt(bytes, at);
        if (byte >= kFirstFinalByte && byte <= kLastFinalByte) return {KeyKind::kSpecial, at + 1};
        // The sequence was cut short: this byte is a key of its own.
        if (byte < kFirstPrintable || byte > kLastParameterByte) return {KeyKind::kSpecial, at};
    }
    return endOfBytes(KeyKind::kSpecial, bytes.size(), paused);
}

KeyScan scanEscape(std::string_view bytes, bool paused) {
    if (bytes.size() < 2) return endOfBytes(KeyKind::kEscape, 1, paused);
    const unsigned char introducer = byteAt(bytes, 1);
    if (isControlByte(introducer)) return {KeyKind::kEscape, 1};
    if (introducer == kControlSequenceIntroducer) return scanControlSequence(bytes, paused);
    if (introducer == kSingleShiftIntroducer) {
        if (bytes.size() < 3) return endOfBytes(KeyKind::kSpecial, 2, paused);
        return {KeyKind::kSpecial, isControlByte(byteAt(bytes, 2)) ? 2U : 3U};
    }
    return {KeyKind::kSpecial, 2};  // Alt with a key
}

KeyScan scanCharacter(std::string_view bytes, std::size_t length, bool paused) {
    for (std::size_t at = 1; at < length; ++at) {
        if (at == bytes.size()) return endOfBytes(KeyKind::kCharacter, at, paused);
        // Not part of this character: left for the next key.
        if (!isUtf8Continuation(byteAt(bytes, at))) return {KeyKind::kCharacter, at};
    }
    return {KeyKind::kCharacter, length};
}

}  // namespace

KeyScan scanKey(std::string_view bytes, bool paused) {
    const unsigned char first = byteAt(bytes, 0);
    if (first == kEscapeByte) return scanEscape(bytes, paused);
    const std::size_t length = utf8LeadLength(first);
    if (length > 1) return scanCharacter(bytes, length, paused);
    return {KeyKind::kByte, 1};
}
