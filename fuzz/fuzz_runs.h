// One run of the whole program in this process on bytes from a fuzzer (or from a saved input),
// and the checks made after it. The fuzz targets and the regression test share these, so a saved
// input is replayed exactly as the fuzzer ran it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a run did wrong, in words; empty when the run was clean.
using RunFault = std::string;

// Creates a new private temporary directory and makes it the working directory, so that every
// run reads and writes "stud.dat" there. Returns the directory's path (empty when it failed).
std::string enterPrivateDirectory();

// Removes "stud.dat" and the directory that enterPrivateDirectory made.
void removePrivateDirectory(const std::string& path);

// For a fuzz target's start: enters a private directory for the rest of the process and removes
// it when the process exits; ends the process when the directory cannot be made.
void enterPrivateDirectoryUntilExit();

// The register run: the bytes become "stud.dat", then the program runs on a fixed keyboard script
// that goes through every listing and both lookups (IDs at the first slot, in the middle, below
// the register, past its end and far past it; an empty and a short name) and ends with '7'.
// Afterwards the program must have returned 0, closed the file, left it as it was, and sent the
// screen nothing but its own cursor and clear sequences, line ends, the bell and well-formed
// printable text;
// and the sorted tables of the register's used records must be in the order of the insertion walk
// from the end (equal keys in file order, NaN averages where that walk puts them).
RunFault runRegisterBytes(const std::uint8_t* data, std::size_t size);

// Once before the keyboard runs: key reads decode terminal key sequences as from a real terminal.
void prepareKeyboardRuns();

// The keyboard run: a small valid register (a few students in a blank 800-slot file) is written
// anew as "stud.dat", then the program runs with the bytes as its keyboard. Afterwards the
// program must have returned 0 and closed the file, "stud.dat" must be a whole number of records
// no longer than the register, and the screen must have been sent only what the register run
// allows.
RunFault runKeyboardBytes(const std::uint8_t* data, std::size_t size);

// The key decoder on its own: the bytes split into keys as the keyboard reads them, both with
// the input still coming and after a pause. Every key must take at least one byte and no more
// than there are, a key decided before the pause must be the same after it, and each kind of key
// must hold only its own bytes (an Esc sequence starts with Esc, a character is a lead byte and
// its continuation bytes); only a control byte or a key sequence may be an editing key.
RunFault runKeyDecoding(const std::uint8_t* data, std::size_t size);
