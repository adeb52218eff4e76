// The checks and repairs of whole texts on top of the UTF-8 rules (text/utf8.h): how text that
// is not valid UTF-8 is written out, and which characters an imported text may not hold.
#pragma once

#include <string>
#include <string_view>

#include "text/utf8.h"

// text with every byte that starts no well-formed character replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

// text with every control character (as holdsControlCharacter has them) replaced by U+FFFD; a
// byte that starts no character is kept as it is (replaceInvalidUtf8 is for those).
std::string replaceControlCharacters(std::string_view text);

// text as it can be shown at a terminal without acting on it, as a file name is printed: every
// byte of a control character (as holdsControlCharacter has them) and every byte that starts no
// well-formed character written as \xHH, two lowercase hex digits ("a\x1b[2J"); the rest as it
// is.
std::string quoteControlCharacters(std::string_view text);

// True when text holds a control character: C0 (below 0x20), DEL, or C1 (U+0080 to U+009F).
bool holdsControlCharacter(std::string_view text);

// True when every byte of text is printable ASCII (0x20 to 0x7E): text that is valid UTF-8 and
// holds no control character, the usual case, told at a glance.
bool isPrintableAscii(std::string_view text);
