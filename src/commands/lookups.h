#pragma once

#include <cstdint>

// Menu key 5: shows the student of the typed ID, read straight from its slot.
void findById(const char* path, std::int32_t firstId);

// Menu key 6: shows every student whose name begins with the typed text, or is itself a
// beginning of it, without regard to letter case, then the number of matches.
void findByName(const char* path);
