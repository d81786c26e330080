#include "platform/win32_model/activation.h"

#include "platform/handle_values.h"

namespace win32_model {
namespace {

constexpr WPARAM minimisedInactive = static_cast<WPARAM>(MAKELPARAM(WA_INACTIVE, 1));  // the high word: minimised

}  // namespace

void Activation::Activate(HWND window) {
    if (active_ == window || !calls_.isWindow(window)) return;
    HWND previous = active_;
    active_ = window;
    if (calls_.isWindow(previous)) calls_.send(previous, WM_ACTIVATE, WA_INACTIVE, 0);
    calls_.send(window, WM_ACTIVATE, WA_ACTIVE, 0);
}

void Activation::Deactivate(HWND window) {
    if (window == nullptr) return;
    if (active_ == window) {
        active_ = nullptr;
        calls_.send(window, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    LoseFocus(window);
}

void Activation::MoveFocus(HWND window) {
    if (focus_ == window) return;
    if (window != nullptr && !calls_.isWindow(window)) return;  // destroyed by a procedure meanwhile
    HWND previous = focus_;
    focus_ = window;
    calls_.focusMoved(window);
    if (calls_.isWindow(previous)) calls_.send(previous, WM_KILLFOCUS, HandleValue(window), 0);
    if (window != nullptr) calls_.send(window, WM_SETFOCUS, HandleValue(previous), 0);
}

void Activation::Minimise(HWND window) {
    if (!calls_.isWindow(window)) return;
    if (active_ == window) {
        active_ = nullptr;
        calls_.send(window, WM_ACTIVATE, minimisedInactive, 0);
    }
    LoseFocus(window);
    calls_.send(window, WM_SIZE, SIZE_MINIMIZED, 0);
}

void Activation::Forget(HWND window) {
    if (active_ == window) active_ = nullptr;
    if (focus_ == window && window != nullptr) {
        focus_ = nullptr;
        calls_.focusMoved(nullptr);
    }
}

void Activation::LoseFocus(HWND window) {
    if (focus_ != window || window == nullptr) return;
    focus_ = nullptr;
    calls_.focusMoved(nullptr);
    calls_.send(window, WM_KILLFOCUS, 0, 0);
}

}  // namespace win32_model
