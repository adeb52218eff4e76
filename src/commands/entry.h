#pragma once

#include <cstdint>

// Menu key 1: takes a batch of students through the form and writes each one whose ID lies in
// the register into the slot of its ID, on the disk before the program waits for the next
// answer. Offers a blank register first when `path` does not exist; any other register it
// cannot open for update is reported with the reason.
void enterStudents(const char* path, std::int32_t slotCount, std::int32_t firstId);
