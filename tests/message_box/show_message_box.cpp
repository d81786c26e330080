// Shows message boxes through the X11 layer alone and reports on standard error
// what a test needs to see from inside the process:
//   show_message_box [--repeat N] [--window] TEXT CAPTION FLAGS
// "answer N" after each box; with --repeat, "resources N" (this client's X
// resources, from XRes) after each; with --window, a program window is made first
// and its window procedure reports "WM_SIZE W H" for every size message it gets;
// with --report-control, "control X87 SSE" (the floating-point control, in hex)
// comes before the first box and after each answer (SSE's exception flags left out).
// The exit status is the last answer.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fpu_control.h"
#include "platform/win32.h"
#include "platform/x11/connection/x11_connection.h"

namespace {

std::u16string Widen(const char* utf8) {
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0;) {
        char32_t point = *p;
        int extra = point >= 0xF0 ? 3 : point >= 0xE0 ? 2 : point >= 0xC0 ? 1 : 0;
        point &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (++p; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) point = (point << 6) | (*p & 0x3F);
        if (point >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
    }
    return out;
}

// Any resource of ours names our client to XRes; a pixmap made once serves.
long CountOwnResources(Display* display, Pixmap ownResource) {
    int typeCount = 0;
    XResType* types = nullptr;
    if (!XResQueryClientResources(display, ownResource, &typeCount, &types)) return -1;
    long total = 0;
    for (int i = 0; i < typeCount; ++i) total += types[i].count;
    XFree(types);
    return total;
}

LRESULT ReportingWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        std::fprintf(stderr, "WM_SIZE %u %u\n", LOWORD(static_cast<std::uintptr_t>(lParam)),
                     HIWORD(static_cast<std::uintptr_t>(lParam)));
        std::fflush(stderr);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ReportControl() {
    const FloatingPointControl control = ReadFloatingPointControl();
    std::fprintf(stderr, "control %04x %08x\n", static_cast<unsigned>(control.x87ControlWord),
                 static_cast<unsigned>(control.sseControlStatus & ~sseExceptionFlags));
    std::fflush(stderr);
}

void OpenProgramWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ReportingWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = u"BoxTestWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, u"BoxTestWindow", u"Box Test Window", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    bool withWindow = false;
    bool reportControl = false;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--repeat") == 0 && first + 1 < argc) {
            repeat = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--window") == 0) {
            withWindow = true;
        } else if (std::strcmp(argv[first], "--report-control") == 0) {
            reportControl = true;
        }
    }
    if (argc - first != 3) {
        std::fprintf(stderr, "usage: %s [--repeat N] [--window] TEXT CAPTION FLAGS\n", argv[0]);
        return 2;
    }
    const std::u16string text = Widen(argv[first]);
    const std::u16string caption = Widen(argv[first + 1]);
    const UINT flags = static_cast<UINT>(std::strtoul(argv[first + 2], nullptr, 0));

    if (withWindow) OpenProgramWindow();
    Display* display = x11::Connection();
    const Pixmap ownResource = display ? XCreatePixmap(display, DefaultRootWindow(display), 1, 1, 1) : 0;
    int answer = 0;
    if (reportControl) ReportControl();
    for (int i = 0; i < repeat; ++i) {
        answer = MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
        std::fprintf(stderr, "answer %d\n", answer);
        if (reportControl) ReportControl();
        if (repeat > 1 && display) std::fprintf(stderr, "resources %ld\n", CountOwnResources(display, ownResource));
        std::fflush(stderr);
    }
    return answer;
}
