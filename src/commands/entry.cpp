#include "commands/entry.h"

void enterStudents(const char*, std::int32_t, std::int32_t) {}
