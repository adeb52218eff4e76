// The floor for the program's start: a static program that only prints the menu, given as its
// one argument byte for byte, in one write.
//
//   menu_only MENU_BYTES

#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return EXIT_FAILURE;
    const std::size_t size = std::strlen(argv[1]);
    return write(STDOUT_FILENO, argv[1], size) == static_cast<ssize_t>(size) ? EXIT_SUCCESS
                                                                             : EXIT_FAILURE;
}
