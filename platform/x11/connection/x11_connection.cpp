#include "platform/x11/connection/x11_connection.h"

#include <X11/XKBlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/x11/connection/connection_watchers.h"
#include "platform/x11/connection/x11_atoms.h"

namespace x11 {

namespace {

// The layer's state at the connection's level: started once, by the first call that
// needs the display, and ended once, as the process exits.
struct LayerState {
    enum class Stage { NotStarted, Running, NoDisplay, Ended };
    Stage stage = Stage::NotStarted;
    Display* display = nullptr;
    pid_t opener = 0;  // a forked child shares the socket: only the process that opened it ends it
    // Where the innermost trap keeps its error; null outside traps.
    unsigned char* innermostTrapError = nullptr;
    // Whoever handled X errors before the layer: the errors of their own connections stay theirs.
    XErrorHandler previousErrorHandler = nullptr;
    XIOErrorHandler previousIoErrorHandler = nullptr;
    bool reportErrors = false;  // VORNGL_DEBUG_X11=1
    // What the modules undo at the end: a fixed table, so that the end allocates
    // nothing and no destructor of its own runs before it. A module asks once at
    // most (three do), so the table cannot fill.
    static constexpr int endStepCapacity = 8;
    void (*endSteps[endStepCapacity])() = {};
    int endStepCount = 0;
};

LayerState layer;

// What became of an error, for VORNGL_DEBUG_X11=1: the layer's errors are otherwise
// silent, as a failed Win32 call is.
void ReportError(Display* display, const XErrorEvent& error, const char* fate) {
    char text[160] = "";
    XGetErrorText(display, error.error_code, text, sizeof text);
    std::fprintf(stderr, "vorngl: X error %s: %s (request %u.%u, resource 0x%lx, serial %lu)\n", fate, text,
                 static_cast<unsigned>(error.request_code), static_cast<unsigned>(error.minor_code),
                 error.resourceid, error.serial);
    std::fflush(stderr);
}

// Said once, before any box text, as X programs do: without it a start with no
// display would show only the boxes' texts, and the user could not tell why.
void ReportNoDisplay(bool answered) {
    const char* name = XDisplayName(nullptr);  // $DISPLAY, or empty when it is not set
    if (name[0] == '\0') {
        std::fputs("vorngl: cannot open the X display: DISPLAY is not set.\n", stderr);
    } else if (!answered) {
        std::fprintf(stderr, "vorngl: cannot open the X display \"%s\": it does not answer.\n", name);
    } else {
        std::fprintf(stderr, "vorngl: cannot open the X display \"%s\".\n", name);
    }
    std::fflush(stderr);
}

// A socket that accepts and never answers (a hung server, another program's socket
// under the display's name) would hold XOpenDisplay for ever in its wait for the
// server's greeting, with nothing shown to say why. The opening runs on a thread of
// its own; one that has not answered within the limit is left to the process's end.
constexpr auto openAnswerLimit = std::chrono::seconds(10);

Display* OpenDisplayWithin(bool* answered) {
    *answered = true;
    auto opened = std::make_shared<std::promise<Display*>>();
    std::future<Display*> display = opened->get_future();
    try {
        std::thread([opened] { opened->set_value(XOpenDisplay(nullptr)); }).detach();
    } catch (const std::system_error&) {  // no thread to be had: the opening waits as it will
        return XOpenDisplay(nullptr);
    }
    if (display.wait_for(openAnswerLimit) == std::future_status::ready) return display.get();
    *answered = false;
    return nullptr;
}

int HandleLostConnection(Display*) {
    std::fputs("vorngl: the connection to the X display was lost; the program ends.\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// The server may close the connection (killed, or XKillClient) while a request is
// on its way; the write would then raise SIGPIPE and end the process before Xlib
// could call the handler above. Ignored, the write fails and the handler speaks.
// A disposition the process was given on purpose is left alone.
void IgnoreBrokenPipe() {
    struct sigaction current = {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
}

int HandleXError(Display* display, XErrorEvent* error) {
    if (display != layer.display) {
        return layer.previousErrorHandler != nullptr ? layer.previousErrorHandler(display, error) : 0;
    }
    // An error outside any trap belongs to a request whose result nobody tests
    // (a property on a window that has just gone, say): it is dropped, never fatal.
    if (layer.innermostTrapError == nullptr) {
        if (layer.reportErrors) ReportError(display, *error, "dropped");
        return 0;
    }
    if (layer.reportErrors) ReportError(display, *error, "trapped");
    if (*layer.innermostTrapError == 0) *layer.innermostTrapError = error->error_code;
    return 0;
}

// At the end the server may have gone already (a test's server stopped before the
// test program exits): the last write then fails quietly, and the process ends with
// its own status, not the lost connection's.
int IgnoreLostConnection(Display*) { return 0; }
void ContinueAfterLostConnection(Display*, void*) {}

// The modules' end steps, then the last requests go out. No answer is awaited: a
// server that does not read (frozen, or grabbed by another client) must not hold
// the program's exit, and the errors of those requests concern nobody any more.
// The connection itself is left to the process's end, which closes its socket:
// closing it here would run the GL driver's close hook, which unloads the driver
// while the process is still running its exit handlers, for nothing the server
// does not do anyway.
void EndLayer() {
    if (layer.stage != LayerState::Stage::Running || getpid() != layer.opener) return;
    for (int i = layer.endStepCount - 1; i >= 0; --i) layer.endSteps[i]();
    XSetIOErrorHandler(IgnoreLostConnection);
    XSetIOErrorExitHandler(layer.display, ContinueAfterLostConnection, nullptr);
    XFlush(layer.display);
    ForgetAtoms();
    layer.display = nullptr;
    layer.stage = LayerState::Stage::Ended;
    XSetErrorHandler(layer.previousErrorHandler);
    XSetIOErrorHandler(layer.previousIoErrorHandler);
}

void InstallErrorPolicy() {
    const char* debug = std::getenv("VORNGL_DEBUG_X11");
    layer.reportErrors = debug != nullptr && std::string_view(debug) == "1";
    layer.previousErrorHandler = XSetErrorHandler(HandleXError);
    layer.previousIoErrorHandler = XSetIOErrorHandler(HandleLostConnection);
}

// Apart from Connection, which the frame loop calls a few times a pass: inlined
// there, its stack frame was set up on every call, not only on the first.
[[gnu::noinline, gnu::cold]] void StartLayer() {
    layer.stage = LayerState::Stage::NoDisplay;
    IgnoreBrokenPipe();
    bool answered = true;
    Display* display = OpenDisplayWithin(&answered);
    if (display == nullptr) {
        ReportNoDisplay(answered);
        return;
    }
    layer.display = display;
    layer.opener = getpid();
    layer.stage = LayerState::Stage::Running;
    InstallErrorPolicy();
    InternAtoms(display);
    // A held key then repeats key presses with one release at the end, as on Win32.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    std::atexit(EndLayer);
    connectionWatchers.opened(display);
}

}  // namespace

// The display is looked at first: a pass of the frame loop then costs one test.
Display* Connection() {
    if (layer.display == nullptr && layer.stage == LayerState::Stage::NotStarted) StartLayer();
    return layer.display;
}

bool Connect() { return Connection() != nullptr; }

void AtLayerEnd(void (*step)()) {
    if (layer.endStepCount < LayerState::endStepCapacity) layer.endSteps[layer.endStepCount++] = step;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outerError_(layer.innermostTrapError) {
    if (display_ != nullptr) {
        XSync(display_, False);  // errors of earlier requests are not ours
    }
    layer.innermostTrapError = &errorCode_;
}

ErrorTrap::~ErrorTrap() {
    if (display_ != nullptr) {
        XSync(display_, False);
    }
    // What this trap caught was its caller's to handle: an enclosing trap that got it
    // too would fail a call that had nothing wrong (a box whose window manager check
    // met a window that has gone).
    layer.innermostTrapError = outerError_;
}

bool ErrorTrap::Failed() {
    if (display_ != nullptr) {
        XSync(display_, False);
    }
    return errorCode_ != 0;
}

}  // namespace x11
