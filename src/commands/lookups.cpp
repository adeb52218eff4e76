#include "commands/lookups.h"

void findById(const char*, std::int32_t) {}
void findByName(const char*) {}
