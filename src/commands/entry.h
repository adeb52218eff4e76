#pragma once

#include <cstdint>

// Menu key 1: takes a batch of students through the form and writes each one whose ID lies in
// the register into the slot of its ID, flushed before the next question. Offers a blank register
// first when `path` does not exist.
void enterStudents(const char* path, std::int32_t slotCount, std::int32_t firstId);
