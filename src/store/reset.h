#pragma once

#include <cstdint>

// Asks whether to create a blank register and, on Y, replaces `path` whole with slotCount free
// slots (or leaves it exactly as it was). Where there was no register when the question was
// asked, one that another program creates meanwhile is kept, and the user told so. On N it returns
// at once without touching the file or the screen. When the file cannot be created or written it
// says so plainly, with the reason, instead of reporting success, then waits for a key.
void resetDataFile(const char* path, std::int32_t slotCount);
