// The sending of the console's collected output: as few writes as the descriptor allows, waiting
// while it is full, and a failed send noted, not retried.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/screen_sending.h"
#include "console/terminal.h"

void sendOutput(ScreenOutput& screen) {
    if (screen.pending.size() == 0) return;
    if (screen.beforeSend != nullptr) screen.beforeSend();
    std::size_t sent = 0;
    while (sent < screen.pending.size()) {
        const ssize_t n =
            write(screen.fd, screen.pending.data() + sent, screen.pending.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{screen.fd, POLLOUT, 0};
            poll(&ready, 1, kWaitForever);
        } else if (n < 0 && errno == EINTR) {
            // A signal (a stop, say) met the blocked send: the send starts again.
            if (screen.beforeSend != nullptr) screen.beforeSend();
        } else {
            screen.sendFailed = true;
            break;
        }
    }
    screen.pending.clear();
}
