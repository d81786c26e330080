// The layer's end, as the process exits: the modules' end steps run in reverse
// order while the connection still serves, the last requests reach the server, and
// then the layer answers as with no display. Each case runs in a forked process of its own that
// ends with exit(), as a program returning from main does, so that the end runs.
// gtest before Xlib, whose macros (None, Bool) would break it
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/win32.h"
#include "platform/x11/connection/x11_connection.h"
#include "tests/support/case_name.h"
#include "tests/x11/forked_layer_suite.h"

namespace {

constexpr int endedWith = 7;  // what each case's process passes to exit()

void Say(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, x11::Connection() != nullptr ? "connected" : "no display");
}

void FirstStep() { Say("first step"); }
void SecondStep() { Say("second step"); }
void AfterTheEnd() { Say("after the end"); }

// Registered with atexit before the layer starts, so it runs after the layer's end.
// The process has no X error handler of its own, as a program of the framework has
// none: Xlib's default one, which prints an error and exits, is the one before the
// layer's (the harness that started the server had set another).
void WatchTheEnd() {
    std::atexit(AfterTheEnd);
    XSetErrorHandler(nullptr);
    x11::Connection();
}

void StepsRunInReverseWhileTheConnectionServes() {
    WatchTheEnd();
    x11::AtLayerEnd(FirstStep);
    x11::AtLayerEnd(SecondStep);
}

// Another client has the server close the layer's connection while the program is
// not looking: the last write at the end finds it gone.
void ConnectionClosedByAnotherClient() {
    WatchTheEnd();
    Display* layer = x11::Connection();
    const Window window = XCreateSimpleWindow(layer, DefaultRootWindow(layer), 0, 0, 10, 10, 0, 0, 0);
    XSync(layer, False);
    Display* other = XOpenDisplay(nullptr);
    XKillClient(other, window);
    XSync(other, False);
    XCloseDisplay(other);
}

// A request still on its way when the program exits fails after the end: no
// handler, Xlib's default one least of all (it would print the error and end the
// process with status 1), hears of it.
void RequestFailsAtTheEnd() {
    WatchTheEnd();
    Display* layer = x11::Connection();
    Display* other = XOpenDisplay(nullptr);
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(other, window);
    XSync(other, False);
    XCloseDisplay(other);
    XMapWindow(layer, window);  // not flushed: it goes out at the end
}

LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void SayWhetherGlIsCurrent() {
    std::fprintf(stderr, "GL after the end: %s\n", glXGetCurrentContext() != nullptr ? "current" : "released");
}

// The program exits with its window, a pixel format and a current context still
// there, as one that ends from its window procedure does: the end releases them.
void ExitWithAContextCurrent() {
    std::atexit(SayWhetherGlIsCurrent);
    WatchTheEnd();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.lpszClassName = u"EndTest";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, u"EndTest", u"End Test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                        nullptr, nullptr, nullptr);
    const HDC deviceContext = GetDC(window);
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 16;
    request.cDepthBits = 16;
    const int format = ChoosePixelFormat(deviceContext, &request);
    SetPixelFormat(deviceContext, format, &request);
    const HGLRC context = wglCreateContext(deviceContext);
    const bool made = context != nullptr && wglMakeCurrent(deviceContext, context);
    std::fprintf(stderr, "GL before the end: %s\n", made && glXGetCurrentContext() != nullptr ? "current" : "none");
}

// A child forked after the connection opened shares its socket: its exit must not
// talk on the parent's connection. (Its own atexit handlers still run:
// to the child the layer has not ended.)
void ForkedChildExits() {
    WatchTheEnd();
    Display* layer = x11::Connection();
    const pid_t child = fork();
    if (child == 0) std::exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    XSetInputFocus(layer, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(layer, False);
    Say("parent after its child");
}

struct EndCase {
    const char* name;
    void (*run)();
    const char* standardError;  // what the process writes, the layer's end included
};

const EndCase endCases[] = {
    {"StepsRunInReverseWhileTheConnectionServes", StepsRunInReverseWhileTheConnectionServes,
     "^second step: connected\nfirst step: connected\nafter the end: no display\n$"},
    {"ConnectionClosedByAnotherClientKeepsTheProcessStatus", ConnectionClosedByAnotherClient,
     "^after the end: no display\n$"},
    {"RequestFailingAtTheEndIsDropped", RequestFailsAtTheEnd, "^after the end: no display\n$"},
    {"ContextLeftCurrentIsReleased", ExitWithAContextCurrent,
     "^GL before the end: current\nafter the end: no display\nGL after the end: released\n$"},
    {"ForkedChildLeavesTheConnectionAlone", ForkedChildExits,
     "^after the end: connected\nparent after its child: connected\nafter the end: no display\n$"},
};

void PrintTo(const EndCase& endCase, std::ostream* out) { *out << endCase.name; }

class LayerEndTest : public testing::TestWithParam<EndCase>, protected vorntest::ForkedLayerSuite {
protected:
    static void SetUpTestSuite() { StartServer(); }
    static void TearDownTestSuite() { StopServer(); }
    void SetUp() override { ExpectServer(); }
};

TEST_P(LayerEndTest, EndsAsTheProcessExits) {
    const EndCase& endCase = GetParam();
    EXPECT_EXIT(
        {
            endCase.run();
            std::fflush(stderr);
            std::exit(endedWith);
        },
        testing::ExitedWithCode(endedWith), endCase.standardError);
}

INSTANTIATE_TEST_SUITE_P(Ends, LayerEndTest, testing::ValuesIn(endCases), vorntest::CaseName());

}  // namespace
