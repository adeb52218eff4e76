#include "console/key_decoder.h"

#include <algorithm>
#include <string_view>

#include "text/characters.h"
#include "text/utf8.h"

namespace {

constexpr char kControlSequenceIntroducer = '[';
constexpr char kSingleShiftIntroducer = 'O';
// ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM) and ESC X (SOS) open a control string, which
// runs up to BEL or the string terminator ESC \ .
constexpr std::string_view kControlStringIntroducers = "]P_^X";
constexpr unsigned char kBell = 0x07;
constexpr char kStringTerminatorFinal = '\\';
// A control string that never ends is cut into keys of this many bytes, so that the input it
// holds stays bounded.
constexpr std::size_t kMaxControlString = 65536;
// ESC [ is followed by parameter and intermediate bytes, then one final byte.
constexpr unsigned char kLastParameterByte = 0x3F;
constexpr unsigned char kFirstFinalByte = 0x40;
constexpr unsigned char kLastFinalByte = 0x7E;

constexpr std::size_t kNeedMore = 0;
// A letter's control key: Ctrl-A is 'A' & kControlMask.
constexpr unsigned char kControlMask = 0x1F;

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

// A control string, terminator included, as one key: pasted text (a terminal's answer, a title)
// is dropped whole, never typed as keys. ESC followed by anything but a backslash ends it before
// the ESC, which starts the next key; after a pause, what has arrived is the key.
KeyScan scanControlString(std::string_view bytes, bool paused) {
    const std::size_t limit = std::min(bytes.size(), kMaxControlString);
    for (std::size_t at = 2; at < limit; ++at) {
        const unsigned char byte = byteAt(bytes, at);
        if (byte == kBell) return {KeyKind::kSpecial, at + 1};
        if (byte != kEscapeByte) continue;
        if (at + 1 == bytes.size()) return endOfBytes(KeyKind::kSpecial, at + 1, paused);
        if (bytes[at + 1] == kStringTerminatorFinal) return {KeyKind::kSpecial, at + 2};
        return {KeyKind::kSpecial, at};
    }
    if (limit == kMaxControlString) return {KeyKind::kSpecial, limit};
    return endOfBytes(KeyKind::kSpecial, bytes.size(), paused);
}

KeyScan scanEscape(std::string_view bytes, bool paused) {
    if (bytes.size() < 2) return endOfBytes(KeyKind::kEscape, 1, paused);
    const unsigned char introducer = byteAt(bytes, 1);
    if (isAsciiControl(introducer)) return {KeyKind::kEscape, 1};
    if (kControlStringIntroducers.find(static_cast<char>(introducer)) != std::string_view::npos) {
        return scanControlString(bytes, paused);
    }
    if (introducer == kControlSequenceIntroducer) return scanControlSequence(bytes, paused);
    if (introducer == kSingleShiftIntroducer) {
        if (bytes.size() < 3) return endOfBytes(KeyKind::kSpecial, 2, paused);
        return {KeyKind::kSpecial, isAsciiControl(byteAt(bytes, 2)) ? 2U : 3U};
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

// The control bytes that edit a line.
EditingKey controlKey(unsigned char byte) {
    switch (byte) {
        case '\r':
        case '\n':
            return EditingKey::kEnter;
        case 'B' & kControlMask:
            return EditingKey::kLeft;
        case 'F' & kControlMask:
            return EditingKey::kRight;
        case 'A' & kControlMask:
            return EditingKey::kHome;
        case 'E' & kControlMask:
            return EditingKey::kEnd;
        case 'H' & kControlMask:
        case kDelete:
            return EditingKey::kBackspace;
        case 'U' & kControlMask:
            return EditingKey::kEraseToStart;
        case 'K' & kControlMask:
            return EditingKey::kEraseToEnd;
        case 'W' & kControlMask:
            return EditingKey::kEraseWord;
        case 'P' & kControlMask:
            return EditingKey::kOlder;
        case 'N' & kControlMask:
            return EditingKey::kNewer;
        default:
            return EditingKey::kNone;
    }
}

// The key of an arrow, Home or End by its final letter; `byWord` for one with Ctrl or Alt.
EditingKey letterKey(char final, bool byWord) {
    switch (final) {
        case 'A':
            return EditingKey::kOlder;
        case 'B':
            return EditingKey::kNewer;
        case 'C':
            return byWord ? EditingKey::kWordRight : EditingKey::kRight;
        case 'D':
            return byWord ? EditingKey::kWordLeft : EditingKey::kLeft;
        case 'H':
            return EditingKey::kHome;
        case 'F':
            return EditingKey::kEnd;
        // rxvt's Ctrl-Right and Ctrl-Left (ESC O c, ESC O d), and its Shift-Right and Shift-Left
        // (ESC [ c, ESC [ d).
        case 'c':
            return byWord ? EditingKey::kWordRight : EditingKey::kRight;
        case 'd':
            return byWord ? EditingKey::kWordLeft : EditingKey::kLeft;
        default:
            return EditingKey::kNone;
    }
}

// The key of ESC [ n ~ (rxvt also ends it with ^ for Ctrl, $ for Shift).
EditingKey numberedKey(int number) {
    constexpr int kHomeNumber = 1;
    constexpr int kDeleteNumber = 3;
    constexpr int kEndNumber = 4;
    constexpr int kRxvtHomeNumber = 7;
    constexpr int kRxvtEndNumber = 8;
    switch (number) {
        case kHomeNumber:
        case kRxvtHomeNumber:
            return EditingKey::kHome;
        case kEndNumber:
        case kRxvtEndNumber:
            return EditingKey::kEnd;
        case kDeleteNumber:
            return EditingKey::kDelete;
        default:
            return EditingKey::kNone;
    }
}

// The numbers of a CSI sequence's parameters "n" or "n;m" (each 0 when left out); false for any
// other form.
bool sequenceParameters(std::string_view parameters, int& number, int& modifier) {
    constexpr int kMostDigits = 3;
    int* field = &number;
    int digits = 0;
    number = 0;
    modifier = 0;
    for (const char c : parameters) {
        if (c == ';' && field == &number) {
            field = &modifier;
            digits = 0;
        } else if (c >= '0' && c <= '9' && ++digits <= kMostDigits) {
            *field = *field * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

// ESC [ parameters final.
EditingKey controlSequenceKey(std::string_view key) {
    const char final = key.back();
    int number = 0;
    int modifier = 0;
    if (!sequenceParameters(key.substr(2, key.size() - 3), number, modifier)) {
        return EditingKey::kNone;
    }
    // A modifier m stands for the bits of m - 1: 1 Shift, 2 Alt, 4 Ctrl.
    constexpr int kAltOrCtrl = 2 | 4;
    const bool byWord = modifier > 1 && ((modifier - 1) & kAltOrCtrl) != 0;
    if (final == '~' || final == '^' || final == '$') return numberedKey(number);
    if (number > 1) return EditingKey::kNone;
    return letterKey(final, byWord);
}

EditingKey specialKey(std::string_view key) {
    if (key.size() == 2) {
        if (key[1] == 'b') return EditingKey::kWordLeft;
        if (key[1] == 'f') return EditingKey::kWordRight;
        return EditingKey::kNone;
    }
    if (key[1] == kControlSequenceIntroducer) return controlSequenceKey(key);
    if (key[1] == kSingleShiftIntroducer && key.size() == 3) {
        // rxvt's lower-case SS3 finals are its Ctrl forms.
        return letterKey(key[2], key[2] == 'c' || key[2] == 'd');
    }
    return EditingKey::kNone;
}

}  // namespace

EditingKey editingKeyOf(KeyKind kind, std::string_view key) {
    if (key.empty()) return EditingKey::kNone;
    switch (kind) {
        case KeyKind::kByte:
            return controlKey(byteAt(key, 0));
        case KeyKind::kSpecial:
            return specialKey(key);
        case KeyKind::kEscape:
        case KeyKind::kCharacter:
            break;
    }
    return EditingKey::kNone;
}

KeyScan scanKey(std::string_view bytes, bool paused) {
    const unsigned char first = byteAt(bytes, 0);
    if (first == kEscapeByte) return scanEscape(bytes, paused);
    const std::size_t length = utf8LeadLength(first);
    if (length > 1) return scanCharacter(bytes, length, paused);
    return {KeyKind::kByte, 1};
}
