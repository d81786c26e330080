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

}  // namespace conformance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new conformance::PrivateServer());
    return RUN_ALL_TESTS();
}
