#include "commands/listings.h"

void listById(const char*) {}
void listByName(const char*) {}
void listByAverage(const char*) {}
