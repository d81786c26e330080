#include "platform/win32_model/default_procedure.h"

namespace win32_model {
namespace {

constexpr LPARAM contextCode = LPARAM{1} << 29;  // in a key's data: Alt was held

LRESULT SystemCommand(const DefaultProcedureCalls& calls, HWND window, WPARAM command, LPARAM lParam) {
    // The low four bits of the command are the system's own.
    switch (command & 0xFFF0) {
        case SC_CLOSE: calls.sendMessage(window, WM_CLOSE, 0, 0); break;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER: calls.screenSaverCommand(command, lParam); break;
        default: break;
    }
    return 0;
}

}  // namespace

LRESULT DefaultWindowProcedure(const DefaultProcedureCalls& calls, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: calls.destroyWindow(window); return 0;
        case WM_SYSKEYDOWN:
            // Posted, so that it comes after the input already queued.
            if (wParam == VK_F4 && (lParam & contextCode) != 0) calls.postMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND: return SystemCommand(calls, window, wParam, lParam);
        default: return 0;
    }
}

}  // namespace win32_model
