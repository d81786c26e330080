#include "platform/win32_model/focus.h"

namespace win32_model {

HWND SetFocusBy(const FocusCalls& calls, HWND window) {
    const HWND previous = calls.focusWindow();
    if (window == nullptr) {
        calls.moveFocus(nullptr);
        return previous;
    }
    if (!calls.isWindow(window) || !calls.activate(window) || !calls.moveFocus(window)) return nullptr;
    return previous;
}

}  // namespace win32_model
