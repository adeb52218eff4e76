// The UTF-8 rules of the whole program, in one place: which byte starts a character, which byte
// sequences are well-formed, how many columns a character takes, and where text may be cut.
#pragma once

#include <cstddef>
#include <string_view>

// Bytes in the character that this byte starts: 1 for ASCII, 2 to 4 for a lead byte (C2 to F4),
// 0 for a byte that cannot start a character (a continuation byte, C0, C1, F5 to FF).
std::size_t utf8LeadLength(unsigned char lead);

// True for the bytes 80 to BF, which continue a character.
bool isUtf8Continuation(unsigned char byte);

// One character decoded from the start of a text.
struct Utf8Character {
    char32_t codePoint;
    std::size_t length;  // 0 when the text does not start with a well-formed character
};

// The well-formed character at the start of text: length 0 for an empty text, a byte that
// cannot start a character, an overlong form, a surrogate (U+D800 to U+DFFF), a value above
// U+10FFFF or a character cut off by the end of the text.
Utf8Character utf8Decode(std::string_view text);

// True when text is the start of a well-formed character that the end of the text cuts off:
// more bytes could still complete it.
bool isUtf8Unfinished(std::string_view text);

// True when the whole text is a sequence of well-formed characters.
bool isValidUtf8(std::string_view text);

// The columns of an East Asian wide character, an emoji or a full-width one.
inline constexpr int kWideColumns = 2;

// The columns a terminal gives this character: 0 for a combining mark, 2 for an East Asian wide
// or full-width character or an emoji, else 1.
int utf8DisplayWidth(char32_t codePoint);

// The longest start of text of at most maxBytes bytes that cuts no character in two: a lead byte
// whose character would reach past maxBytes is dropped with its continuation bytes. Text that
// fits is kept whole.
std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes);
