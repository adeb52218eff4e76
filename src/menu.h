#pragma once

#include <cstdint>

// Clears the screen, draws the menu and returns the key pressed.
std::int8_t showMenu();

// Runs commands from the menu until '7', a key of code 0 or the end of input; returns 0.
int runCommandLoop();

// The whole program on these descriptors: opens the console, runs the loop, closes the console.
// Can run again in the same process.
int runStudentDb(int inputFd, int outputFd);
