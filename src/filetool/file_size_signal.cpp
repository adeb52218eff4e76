/*
 * Changes one signal's process-wide disposition through sigaction, whose result is not reported.
 */
#include "filetool/file_size_signal.h"

#include <csignal>

void ignoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)sigaction(SIGXFSZ, &ignore, nullptr);
}
