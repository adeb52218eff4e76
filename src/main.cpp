/*
 * Runs the menu program on the process's standard input and output.
 */
#include <unistd.h>

#include "menu.h"

int main() { return runStudentDb(STDIN_FILENO, STDOUT_FILENO); }
