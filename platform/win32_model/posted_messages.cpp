/*
 * Tests a message against a window and an inclusive number range, and builds the quit message,
 * which names no window.
 */
#include "platform/win32_model/posted_messages.h"

namespace win32_model {

bool MessageFilter::Passes(const MSG& message) const {
    if (window != nullptr && message.hwnd != window) return false;
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

MSG QuitMessage(int exitCode) {
    MSG quit{};
    quit.message = WM_QUIT;
    quit.wParam = static_cast<WPARAM>(exitCode);
    return quit;
}

}  // namespace win32_model
