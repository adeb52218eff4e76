// UTF-8 checks for the texts that studentdb-file reads and writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes of the well-formed UTF-8 character at the start of text; 0 when it is ill-formed
// (a stray or missing continuation byte, an overlong form, a surrogate, above U+10FFFF).
std::size_t wellFormedLength(std::string_view text);

bool isValidUtf8(std::string_view text);

// text with every byte that starts no well-formed character replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

// True when text holds a control character: C0 (below 0x20), DEL, or C1 (U+0080 to U+009F).
bool holdsControlCharacter(std::string_view text);
