// The conformance cases on the X11 layer: one private Xvfb for the whole program,
// with openbox on it when VORNGL_CONFORMANCE_WINDOW_MANAGER is "openbox", and
// message boxes answered from another connection as a user would, with Enter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tests/conformance/conformance_layer.h"
#include "tests/message_box/box_probe.h"
#include "harness/keyboard.h"
#include "harness/window_inspection.h"
#include "harness/x_session.h"

#include <X11/Xlib.h>

namespace conformance {
namespace {

std::unique_ptr<vorntest::XServer> server;
std::future<bool> boxAnswer;

class PrivateServer : public ::testing::Environment {
public:
    void SetUp() override {
        std::string why;
        server = vorntest::XServer::Start(vorntest::ServerKind::Xvfb, &why);
        ASSERT_TRUE(server) << why;
        setenv("DISPLAY", server->Name().c_str(), 1);  // before the layer opens its display
        const char* manager = std::getenv("VORNGL_CONFORMANCE_WINDOW_MANAGER");
        if (manager != nullptr && std::strcmp(manager, "openbox") == 0) {
            ASSERT_TRUE(server->StartWindowManager()) << "openbox did not start";
        }
    }
    void TearDown() override { server.reset(); }
};

// Waits on a connection of its own for the box to come up with the focus, then
// presses Enter.
bool AnswerWithEnter(std::string display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const Window box = boxprobe::WaitForFocusedWindow(connection, boxCaption, vorntest::Milliseconds(10000));
    if (box != 0) vorntest::PressKey(connection, "Return");
    XCloseDisplay(connection);
    return box != 0;
}

std::future<BoxClose> boxClose;

// The box's close is offered unless its Motif hints leave it out of the functions
// they list; where it is, the window manager's close request is what a click on it
// sends.
bool CloseOffered(Display* connection, Window box) {
    const Atom hints = XInternAtom(connection, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool offered = true;
    if (XGetWindowProperty(connection, box, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count >= 2) {
        const long* fields = reinterpret_cast<const long*>(data);
        constexpr long setsFunctions = 1, allFunctions = 1, closeFunction = 32;
        if ((fields[0] & setsFunctions) != 0) offered = (fields[1] & (allFunctions | closeFunction)) != 0;
    }
    if (data != nullptr) XFree(data);
    return offered;
}

BoxClose CloseThenAnswer(std::string display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return {};
    BoxClose closed;
    const Window box = boxprobe::WaitForFocusedWindow(connection, boxCaption, vorntest::Milliseconds(10000));
    closed.found = box != 0;
    if (closed.found) {
        closed.closeOffered = CloseOffered(connection, box);
        if (closed.closeOffered) {
            vorntest::SendDeleteWindow(connection, box);
        } else {
            vorntest::PressKey(connection, "Return");
        }
    }
    XCloseDisplay(connection);
    return closed;
}

// The keysym named for XTest of the keys the cases type.
std::string KeysymName(WPARAM virtualKey) {
    if (virtualKey == VK_ESCAPE) return "Escape";
    if (virtualKey == VK_RETURN) return "Return";
    if (virtualKey >= 'A' && virtualKey <= 'Z') return std::string(1, static_cast<char>(virtualKey - 'A' + 'a'));
    return "";
}

std::future<bool> boxTyping;

// On a connection of its own: once the box has the focus (and, with repeatsFirst, the
// server's repeat delay has passed, the held key repeating into the box meanwhile),
// the held key is let go and the other typed.
bool ReleaseThenType(std::string display, WPARAM held, bool repeatsFirst, WPARAM typed) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    const Window box = boxprobe::WaitForFocusedWindow(connection, keyBoxCaption, vorntest::Milliseconds(10000));
    if (box != 0) {
        if (repeatsFirst) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        vorntest::KeyUp(connection, KeysymName(held));
        vorntest::PressKey(connection, KeysymName(typed));
    }
    XCloseDisplay(connection);
    return box != 0;
}

}  // namespace

Layer LayerUnderTest() { return Layer::X11; }

void StartCase() {}

ScreenSize DesktopSize() {
    Display* display = server->Connection();
    int width = 0, height = 0;
    boxprobe::ScreenSize(display, &width, &height);
    return ScreenSize{static_cast<DWORD>(width), static_cast<DWORD>(height)};
}

Frame OverlappedWindowFrame() { return Frame{0, 0, 0}; }

void LetTimePass(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool AnswerNextMessageBox() {
    boxAnswer = std::async(std::launch::async, AnswerWithEnter, server->Name());
    return true;
}

bool MessageBoxWasAnswered() { return boxAnswer.valid() && boxAnswer.get(); }

bool CloseNextMessageBox() {
    boxClose = std::async(std::launch::async, CloseThenAnswer, server->Name());
    return true;
}

BoxClose MessageBoxClosed() { return boxClose.valid() ? boxClose.get() : BoxClose{}; }

bool HoldKey(WPARAM virtualKey) {
    if (KeysymName(virtualKey).empty()) return false;
    vorntest::KeyDown(server->Connection(), KeysymName(virtualKey));
    return true;
}

bool ReleaseKey(WPARAM virtualKey) {
    if (KeysymName(virtualKey).empty()) return false;
    vorntest::KeyUp(server->Connection(), KeysymName(virtualKey));
    return true;
}

bool HasTheKeyboard(const char* title) {
    Display* display = server->Connection();
    const Window focused = vorntest::FocusedWindow(display);
    return focused != 0 && vorntest::WindowProperty(display, focused, "WM_NAME") == title;
}

// The server repeats a held key by itself.
void RepeatHeldKeys() {}

bool ReleaseThenTypeInNextMessageBox(WPARAM held, bool repeatsFirst, WPARAM typed) {
    if (KeysymName(held).empty() || KeysymName(typed).empty()) return false;
    boxTyping = std::async(std::launch::async, ReleaseThenType, server->Name(), held, repeatsFirst, typed);
    return true;
}

bool TypedInMessageBox() { return boxTyping.valid() && boxTyping.get(); }

}  // namespace conformance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new conformance::PrivateServer());
    return RUN_ALL_TESTS();
}
