// The signal of the file-size limit.
#pragma once

// Sets SIGXFSZ to be ignored for the rest of the process. By default the signal ends a process
// whose write goes past its file-size limit (ulimit -f); ignored, the write fails with EFBIG
// instead, and the program reports that the file could not be written and keeps its data whole.
void ignoreFileSizeSignal();
