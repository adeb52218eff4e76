// Case-folding comparisons of names (ASCII letters only; bytes compared as signed 8-bit values).
#pragma once

#include <cstddef>

// Characters before the terminating zero byte, counting at most `limit`.
std::size_t textLength(const char* text, std::size_t limit);

// Copies source up to its terminator or its 20th byte (a name field), then a terminator.
void copyText(const char* source, char* destination);

// Upper-cases the ASCII letters of a terminated text in place.
void foldUpper(char* text);

// 1, 0 or -1: the full comparison; a text that begins the other orders first.
int compareNames(const char* first, const char* second);

// 1, 0 or -1: as compareNames, but 0 when the texts agree over the length of the shorter one.
int comparePrefix(const char* first, const char* second);
