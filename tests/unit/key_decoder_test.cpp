// The key decoder: which bytes make one key, with the input still coming and after it paused.
#include <string>

#include <gtest/gtest.h>

#include "console/key_decoder.h"

namespace {

constexpr std::size_t kNeedMore = 0;

struct KeyCase {
    const char* label;
    std::string bytes;
    bool paused;
    KeyKind kind;
    std::size_t length;
};

const KeyCase kKeyCases[] = {
    {"letter", "ab", false, KeyKind::kByte, 1},
    {"control byte", "\x01z", false, KeyKind::kByte, 1},
    {"Delete byte", "\x7f", false, KeyKind::kByte, 1},
    {"lone Esc, more may come", "\x1b", false, KeyKind::kEscape, kNeedMore},
    {"lone Esc after a pause", "\x1b", true, KeyKind::kEscape, 1},
    {"Esc then Enter", "\x1b\r", false, KeyKind::kEscape, 1},
    {"Esc then Backspace", "\x1b\x7f", false, KeyKind::kEscape, 1},
    {"Esc then Esc", "\x1b\x1b[A", false, KeyKind::kEscape, 1},
    {"Esc then Ctrl-_", "\x1b\x1f", false, KeyKind::kEscape, 1},
    {"Alt with a space", "\x1b ", false, KeyKind::kSpecial, 2},
    {"Alt with a letter", "\x1bxy", false, KeyKind::kSpecial, 2},
    {"arrow", "\x1b[Ax", false, KeyKind::kSpecial, 3},
    {"Delete key", "\x1b[3~x", false, KeyKind::kSpecial, 4},
    {"Ctrl-Right", "\x1b[1;5C", false, KeyKind::kSpecial, 6},
    {"first final byte", "\x1b[1@", false, KeyKind::kSpecial, 4},
    {"last final byte", "\x1b[1~", false, KeyKind::kSpecial, 4},
    {"intermediate byte", "\x1b[ q", false, KeyKind::kSpecial, 4},
    {"last parameter byte", "\x1b[?1h", false, KeyKind::kSpecial, 5},
    {"sequence waiting for its final byte", "\x1b[1;", false, KeyKind::kSpecial, kNeedMore},
    {"sequence cut by a pause", "\x1b[1;", true, KeyKind::kSpecial, 4},
    {"introducer alone, more may come", "\x1b[", false, KeyKind::kSpecial, kNeedMore},
    {"introducer alone after a pause", "\x1b[", true, KeyKind::kSpecial, 2},
    {"sequence cut by Enter", "\x1b[1;\rb", false, KeyKind::kSpecial, 4},
    {"sequence cut by Delete", "\x1b[1\x7f", false, KeyKind::kSpecial, 3},
    {"sequence cut by a character", "\x1b[1\xc3\xa9", false, KeyKind::kSpecial, 3},
    {"F1", "\x1bOPx", false, KeyKind::kSpecial, 3},
    {"ESC O, more may come", "\x1bO", false, KeyKind::kSpecial, kNeedMore},
    {"ESC O after a pause", "\x1bO", true, KeyKind::kSpecial, 2},
    {"ESC O then Enter", "\x1bO\r", false, KeyKind::kSpecial, 2},
    {"two-byte character", "\xc3\xa9x", false, KeyKind::kCharacter, 2},
    {"three-byte character", "\xe2\x82\xac", false, KeyKind::kCharacter, 3},
    {"four-byte character", "\xf0\x9f\x98\x80z", false, KeyKind::kCharacter, 4},
    {"last lead byte", "\xf4\x8f\xbf\xbf", false, KeyKind::kCharacter, 4},
    {"character waiting for its rest", "\xe2\x82", false, KeyKind::kCharacter, kNeedMore},
    {"character cut by a pause", "\xe2\x82", true, KeyKind::kCharacter, 2},
    {"character cut by a letter", "\xe2x", false, KeyKind::kCharacter, 1},
    {"character cut by a lead byte", "\xc3\xc3\xa9", false, KeyKind::kCharacter, 1},
    {"C1 control typed", "\xc2\x9f", false, KeyKind::kCharacter, 2},
    {"C0 is no lead byte", "\xc0\x80", false, KeyKind::kByte, 1},
    {"C1 is no lead byte", "\xc1\xbf", false, KeyKind::kByte, 1},
    {"F5 is no lead byte", "\xf5\x80\x80\x80", false, KeyKind::kByte, 1},
    {"FF is no lead byte", "\xff\x80", false, KeyKind::kByte, 1},
    {"lone continuation byte", "\x80\x80", false, KeyKind::kByte, 1},
};

void expectKey(const KeyCase& c, bool paused) {
    const KeyScan scan = scanKey(c.bytes, paused);
    EXPECT_EQ(scan.length, c.length) << c.label;
    EXPECT_EQ(static_cast<int>(scan.kind), static_cast<int>(c.kind)) << c.label;
}

TEST(ScanKey, SplitsTheKeyboardsBytesIntoKeys) {
    for (const KeyCase& c : kKeyCases)
        expectKey(c, c.paused);
}

// A key decided before the pause is the same key after it: waiting changes nothing.
TEST(ScanKey, AKeyDecidedWithoutAPauseStaysTheSameAfterOne) {
    for (const KeyCase& c : kKeyCases) {
        if (!c.paused && c.length != kNeedMore) expectKey(c, true);
    }
}

}  // namespace
