// What the check's two server tests share: the server's saver as any other client
// sees it, and the check run as a main loop runs it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <thread>

#include "platform/x11/screen_saver/screen_saver.h"

namespace savercheck {

inline XScreenSaverInfo SaverInfo(Display* display) {
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info);
    return info;
}

// Runs the check as a main loop would, a pass every millisecond, until the time is
// up or the predicate (looked at on every pass) holds; tells whether it held.
template <typename Predicate>
bool PollUntil(std::chrono::milliseconds timeout, Predicate done) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        x11::PollScreenSaver();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace savercheck
