#pragma once

#include <cstdint>

// Asks whether to create a blank register and, on Y, writes `path` anew with slotCount free slots.
// On N it returns at once without touching the file or the screen. When the file cannot be
// created or written it says so plainly instead of reporting success, then waits for a key.
void resetDataFile(const char* path, std::int32_t slotCount);
