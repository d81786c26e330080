// libFuzzer harness for the X11 layer's event translation: random X events, aimed
// mostly at a live window of the layer, handed to x11::DeliverEvent as PeekMessageW
// hands them, then every message they made is taken and dispatched. The window
// procedure checks what the translation promises (key messages carry a virtual-key
// code of 1 to 254); a breach traps. Needs an X display ($DISPLAY).
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/input/input.h"
#include "platform/x11/windows/windows.h"

namespace {

// Set by OpenTargetWindow before the first input and then shared by every input, so state built up
// in the window carries over from one run to the next.
HWND targetWindow = nullptr;
Window targetXid = 0;
Atom protocolsAtom = 0;
Atom deleteWindowAtom = 0;

// Table for Pick in MakeEvent, which uses it for three raw values in four: raw 5 gives entry 1,
// KeyRelease, while raw 8 skips the table and gives 2.
constexpr int eventTypes[] = {KeyPress,    KeyRelease, ConfigureNotify, MapNotify,     UnmapNotify, FocusIn,
                              FocusOut,    ClientMessage, MappingNotify, Expose,       PropertyNotify,
                              DestroyNotify, ReparentNotify, ButtonPress, MotionNotify, VisibilityNotify};

void Expect(bool holds) {
    if (!holds) __builtin_trap();
}

// Gets every message that TakeEveryMessage dispatches to the target window, so the translation is
// judged here by its results. Codes 0 and 255 are no virtual keys, and a character must be one
// non-zero UTF-16 unit.
LRESULT CheckingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            Expect(wParam >= 1 && wParam <= 254);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            Expect(wParam != 0 && wParam <= 0xFFFF);
            return 0;
        case WM_CLOSE:
            return 0;  // the window stays for the next input
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void OpenTargetWindow() {
    Display* display = x11::Connection();
    if (display == nullptr) {
        std::fputs("x_event_fuzzer: no X display; set DISPLAY\n", stderr);
        std::exit(1);
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = CheckingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = u"FuzzTarget";
    Expect(RegisterClassW(&windowClass) != 0);
    targetWindow = CreateWindowExW(WS_EX_APPWINDOW, u"FuzzTarget", u"Fuzz Target", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                   150, nullptr, nullptr, windowClass.hInstance, nullptr);
    Expect(targetWindow != nullptr);
    ShowWindow(targetWindow, SW_SHOW);
    targetXid = x11::XidOf(targetWindow);
    // With False the server creates an atom that is missing, so neither atom ends up as None.
    protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
}

// Empties the queue between events. TranslateMessage may post character messages behind the key
// message it is given; the same loop takes those too. The cap of 4096 ends the loop even if
// handling a message keeps making new ones.
void TakeEveryMessage() {
    MSG message;
    for (int taken = 0; taken < 4096 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++taken) {
        // A quit message belongs to no window, so it is dropped and the loop goes on with what is
        // queued behind it.
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Of 256 choices, 224 give the target, 16 the root window and 16 an arbitrary id that may name no
// window. Exhausted input reads as 0 and so gives the target.
Window PickWindow(FuzzInput& input) {
    const std::uint8_t choice = input.Take<std::uint8_t>();
    if (choice < 224) return targetXid;
    if (choice < 240) return DefaultRootWindow(x11::Connection());
    return static_cast<Window>(input.Take<std::uint32_t>());
}

void FillKey(FuzzInput& input, XKeyEvent& key) {
    key.root = DefaultRootWindow(x11::Connection());
    key.time = input.Take<std::uint32_t>();
    key.state = input.Take<std::uint16_t>();
    // The whole byte range, including codes 0 to 7, which lie below the lowest keycode X allows.
    key.keycode = input.Take<std::uint8_t>();
    key.same_screen = True;
}

// One byte steers several choices. With 3, the type is protocolsAtom, the format 32 and the first
// value deleteWindowAtom: a well-formed close request. With 0, the type stays but the format comes
// from the input.
void FillClientMessage(FuzzInput& input, XClientMessageEvent& client) {
    const std::uint8_t choice = input.Take<std::uint8_t>();
    client.message_type = choice < 192 ? protocolsAtom : static_cast<Atom>(input.Take<std::uint32_t>());
    client.format = (choice & 1) != 0 ? 32 : input.Take<std::uint8_t>();
    for (long& value : client.data.l) value = input.Take<std::int64_t>();
    if ((choice & 2) != 0) client.data.l[0] = static_cast<long>(deleteWindowAtom);
}

void FillMapping(FuzzInput& input, XMappingEvent& mapping) {
    // XRefreshKeyboardMapping trusts these to be what a server sends
    mapping.request = input.Take<std::uint8_t>() % 3;
    // Gives 8 to 255, the keycodes X allows; the count then keeps first_keycode + count at 256 or
    // less. From 8 up to 248 codes fit, from 255 just one.
    mapping.first_keycode = 8 + input.Take<std::uint8_t>() % 248;
    mapping.count = 1 + input.Take<std::uint8_t>() % (256 - mapping.first_keycode);
}

// The fields after the common header, from the input as they come.
void FillRest(FuzzInput& input, XEvent& event) {
    // Starting past the common header keeps the type, display and window that MakeEvent has set.
    // When the input runs out, the remaining bytes stay zero from its memset.
    constexpr std::size_t header = sizeof(XAnyEvent);
    auto* bytes = reinterpret_cast<unsigned char*>(&event);
    for (std::size_t i = header; i < sizeof(XEvent) && !input.Empty(); ++i) bytes[i] = input.Take<std::uint8_t>();
}

XEvent MakeEvent(FuzzInput& input) {
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    // The modulo matters for raw picks: raw 148 gives 37, then 1 with LASTEvent at 36, which the
    // next line raises to KeyPress.
    const int type = input.Pick(eventTypes, input.Take<std::uint32_t>()) % LASTEvent;
    event.type = type < KeyPress ? KeyPress : type;  // 0 and 1 are replies and errors, never events
    event.xany.serial = input.Take<std::uint32_t>();
    event.xany.send_event = input.Take<std::uint8_t>() & 1;
    event.xany.display = x11::Connection();
    event.xany.window = PickWindow(input);
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            FillKey(input, event.xkey);
            break;
        case ClientMessage:
            FillClientMessage(input, event.xclient);
            break;
        case MappingNotify:
            FillMapping(input, event.xmapping);
            break;
        case ConfigureNotify:
            // Any signed value, so negative and huge sizes reach the translation as well.
            event.xconfigure.x = input.Take<std::int32_t>();
            event.xconfigure.y = input.Take<std::int32_t>();
            event.xconfigure.width = input.Take<std::int32_t>();
            event.xconfigure.height = input.Take<std::int32_t>();
            break;
        case FocusIn:
        case FocusOut:
            // Kept to the values X defines: modes 0 to 3 and details 0 to 7.
            event.xfocus.mode = input.Take<std::uint8_t>() % 4;
            event.xfocus.detail = input.Take<std::uint8_t>() % 8;
            break;
        default:
            FillRest(input, event);
            event.xany.display = x11::Connection();
            break;
    }
    return event;
}

}  // namespace

// Called by libFuzzer once, before the first input. Taking the messages from opening the window
// here keeps them out of the first run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OpenTargetWindow();
    TakeEveryMessage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The cap bounds the time one input can take. Input that ends inside an event still makes a
    // whole one, its missing fields read as zero.
    for (int events = 0; events < 64 && !input.Empty(); ++events) {
        XEvent event = MakeEvent(input);
        x11::DeliverEvent(event);
        TakeEveryMessage();
    }
    // No event may cost the layer its window, not even a DestroyNotify naming targetXid; later
    // inputs need it too.
    Expect(x11::IsLiveWindow(targetWindow));
    return 0;
}
