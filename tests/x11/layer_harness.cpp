/*
 * Lets tests drive Win32 windows on an Xvfb server and check them from both sides. PumpUntil
 * dispatches queued messages to RecordingProcedure, which adds them to one process-wide list that
 * TestWindow's destructor empties. The X side uses the shared server's connection, where a window
 * is looked up by title. SetUp must come first, as SharedServer() dereferences a pointer that is
 * null until then.
 */
#include "tests/x11/layer_harness.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/decisions/utf16_text.h"

namespace vorntest {

namespace {
std::unique_ptr<XServer> sharedServer;
int classSerial = 0;
}  // namespace

std::vector<Delivered>& DeliveredMessages() {
    static std::vector<Delivered> delivered;
    return delivered;
}

LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the default handling, so messages sent from inside it, such as WM_DESTROY
    // during WM_CLOSE, come later in the list.
    DeliveredMessages().push_back(Delivered{window, message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

XServer& SharedServer() { return *sharedServer; }

void SharedServerEnvironment::SetUp() {
    std::string why;
    sharedServer = XServer::Start(ServerKind::Xvfb, &why);
    ASSERT_TRUE(sharedServer) << why;
    setenv("DISPLAY", sharedServer->Name().c_str(), 1);  // before the layer's first call
}

void SharedServerEnvironment::TearDown() { sharedServer.reset(); }

std::string Narrow(const std::u16string& text) { return decisions::Utf16ToUtf8(std::u16string_view(text)); }

// The serial picks the class name's last letter: 0 gives A, 25 gives Z, 26 gives A again, so 27
// windows alive at once would clash.
TestWindow::TestWindow(const std::u16string& title, DWORD style, int x, int y, int width, int height)
    : className_(u"LayerTestClass" + std::u16string(1, static_cast<char16_t>(u'A' + classSerial++ % 26))),
      title_(title) {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className_.c_str();
    EXPECT_NE(RegisterClassW(&windowClass), 0);
    handle_ = CreateWindowExW(0, className_.c_str(), title_.c_str(), style, x, y, width, height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(handle_, nullptr);
}

TestWindow::~TestWindow() {
    DestroyWindow(handle_);  // may already be gone; that is then a harmless FALSE
    UnregisterClassW(className_.c_str(), GetModuleHandleW(nullptr));
    MSG message;
    // Drops what is still queued, undispatched, so that the next test starts with an empty queue.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    DeliveredMessages().clear();
}

Window TestWindow::Xid() const { return FindWindowByTitle(SharedServer().Connection(), Narrow(title_)); }

std::string TestWindow::Title() const { return Narrow(title_); }

bool PumpUntil(const std::function<bool()>& predicate, Milliseconds timeout, std::vector<MSG>* taken) {
    return WaitUntil(
        [&] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (taken != nullptr) taken->push_back(message);
                // WM_QUIT is taken and reported but does not end the pump.
                if (message.message != WM_QUIT) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            // Checked only once the queue is empty, so one pass may take messages beyond the
            // awaited one.
            return predicate();
        },
        timeout, Milliseconds(5));
}

bool ShowAndFocus(const TestWindow& window) {
    ShowWindow(window.Handle(), SW_SHOW);
    SetFocus(window.Handle());
    Display* display = SharedServer().Connection();
    return PumpUntil(
        [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            return focus != 0 && focus == window.Xid();
        },
        Milliseconds(5000));
}

}  // namespace vorntest
