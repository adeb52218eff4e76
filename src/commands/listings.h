#pragma once

// Menu keys 2, 3 and 4: every student of the register as a table, in file (ID) order, by name
// without regard to letter case, and from the highest average down; equal keys keep file order.
void listById(const char* path);
void listByName(const char* path);
void listByAverage(const char* path);
