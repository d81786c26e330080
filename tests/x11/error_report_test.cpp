// What VORNGL_DEBUG_X11 makes the layer say about its X errors, and where the errors
// of another connection of the process go. The variable is read when the layer's
// connection opens, and the connection opens once a process, so every case runs in
// a process of its own (a forked child, which exits with what it saw) on one private
// Xvfb. The errors are real: a window that has been destroyed, mapped.
// gtest before Xlib, whose macros (None, Bool) would break it
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "tests/support/case_name.h"
#include "tests/x11/forked_layer_suite.h"

namespace {

// What a case's process saw, as bits of its exit status: its standard error is left
// to the layer alone.
enum Seen : int {
    TrapFailed = 1,
    EarlierHandlerGotTheOtherConnectionsError = 2,
    EarlierHandlerGotALayerError = 4,
    EarlierHandlerGotAnUnexpectedError = 8,
    InnerTrapFailed = 16,
    NoLayerConnection = 32,
    NoOtherConnection = 64,
};

Window goneWindow = 0;  // made and destroyed by the test's own connection: no window has this id
Display* layerConnection = nullptr;
Display* otherConnection = nullptr;
int seenByEarlierHandler = 0;

// Installed before the layer's connection opens: the layer's handler takes its place and
// hands it the errors of every other connection.
int EarlierHandler(Display* display, XErrorEvent* error) {
    if (display == layerConnection) {
        seenByEarlierHandler |= EarlierHandlerGotALayerError;
    } else if (display == otherConnection && error->error_code == BadWindow && error->resourceid == goneWindow) {
        seenByEarlierHandler |= EarlierHandlerGotTheOtherConnectionsError;
    } else {
        seenByEarlierHandler |= EarlierHandlerGotAnUnexpectedError;
    }
    return 0;
}

void MapGoneWindow(Display* display) { XMapWindow(display, goneWindow); }

int TrappedError() {
    x11::ErrorTrap trap(layerConnection);
    MapGoneWindow(layerConnection);
    return trap.Failed() ? TrapFailed : 0;
}

int ErrorOutsideTraps() {
    MapGoneWindow(layerConnection);
    XSync(layerConnection, False);
    return 0;
}

// Not yet answered when the trap is set: the trap waits for it and leaves it out.
int ErrorJustBeforeATrap() {
    MapGoneWindow(layerConnection);
    x11::ErrorTrap trap(layerConnection);
    return trap.Failed() ? TrapFailed : 0;
}

int OtherConnectionsErrorThenTheLayersOutsideTraps() {
    otherConnection = XOpenDisplay(nullptr);
    if (otherConnection == nullptr) return NoOtherConnection;
    MapGoneWindow(otherConnection);
    XSync(otherConnection, False);
    return ErrorOutsideTraps();
}

int OtherConnectionsErrorDuringALayerTrap() {
    otherConnection = XOpenDisplay(nullptr);
    if (otherConnection == nullptr) return NoOtherConnection;
    x11::ErrorTrap trap(layerConnection);
    MapGoneWindow(otherConnection);
    XSync(otherConnection, False);
    return trap.Failed() ? TrapFailed : 0;
}

// Traps nest: each error belongs to the trap that was innermost when it came, and an
// enclosing trap fails only for its own.
int ErrorInAnInnerTrap() {
    x11::ErrorTrap outer(layerConnection);
    int seen = 0;
    {
        x11::ErrorTrap inner(layerConnection);
        MapGoneWindow(layerConnection);
        if (inner.Failed()) seen |= InnerTrapFailed;
    }
    return seen | (outer.Failed() ? TrapFailed : 0);
}

// Made before the inner trap but not yet answered: the inner trap waits for it and it
// stays the outer trap's.
int ErrorBeforeAnInnerTrap() {
    x11::ErrorTrap outer(layerConnection);
    MapGoneWindow(layerConnection);
    x11::ErrorTrap inner(layerConnection);
    return (inner.Failed() ? InnerTrapFailed : 0) | (outer.Failed() ? TrapFailed : 0);
}

int ErrorAfterAnInnerTrapEnded() {
    x11::ErrorTrap outer(layerConnection);
    int seen = 0;
    {
        x11::ErrorTrap inner(layerConnection);
        if (inner.Failed()) seen |= InnerTrapFailed;
    }
    MapGoneWindow(layerConnection);
    return seen | (outer.Failed() ? TrapFailed : 0);
}

struct ErrorReportCase {
    const char* name;
    const char* debugVariable;  // VORNGL_DEBUG_X11's value; null: not set
    int (*provoke)();
    int seen;                          // the bits of Seen the process ends with
    std::vector<const char*> reports;  // what the layer says became of each error, in order
};

const std::vector<ErrorReportCase> errorReportCases = {
    {"TrappedIsSaid", "1", TrappedError, TrapFailed, {"trapped"}},
    {"DroppedIsSaid", "1", ErrorOutsideTraps, 0, {"dropped"}},
    {"AnswerAwaitedByANewTrapIsDropped", "1", ErrorJustBeforeATrap, 0, {"dropped"}},
    {"OtherConnectionsGoToTheEarlierHandler", "1", OtherConnectionsErrorThenTheLayersOutsideTraps,
     EarlierHandlerGotTheOtherConnectionsError, {"dropped"}},
    {"OtherConnectionsDuringATrapGoToTheEarlierHandler", "1", OtherConnectionsErrorDuringALayerTrap,
     EarlierHandlerGotTheOtherConnectionsError, {}},
    {"InnerTrapKeepsItsErrorFromTheOuter", "1", ErrorInAnInnerTrap, InnerTrapFailed, {"trapped"}},
    {"ErrorBeforeAnInnerTrapStaysTheOuters", "1", ErrorBeforeAnInnerTrap, TrapFailed, {"trapped"}},
    {"ErrorAfterAnInnerTrapIsTheOuters", "1", ErrorAfterAnInnerTrapEnded, TrapFailed, {"trapped"}},
    {"TrappedUnsetIsSilent", nullptr, TrappedError, TrapFailed, {}},
    {"DroppedUnsetIsSilent", nullptr, ErrorOutsideTraps, 0, {}},
    {"DroppedZeroIsSilent", "0", ErrorOutsideTraps, 0, {}},
    {"OtherConnectionsUnsetGoToTheEarlierHandler", nullptr, OtherConnectionsErrorThenTheLayersOutsideTraps,
     EarlierHandlerGotTheOtherConnectionsError, {}},
};

void PrintTo(const ErrorReportCase& errorCase, std::ostream* out) { *out << errorCase.name; }

// Runs in the case's own process and ends it.
[[noreturn]] void ProvokeAndExit(const ErrorReportCase& errorCase) {
    if (errorCase.debugVariable != nullptr) {
        setenv("VORNGL_DEBUG_X11", errorCase.debugVariable, 1);
    } else {
        unsetenv("VORNGL_DEBUG_X11");
    }
    XSetErrorHandler(EarlierHandler);
    layerConnection = x11::Connection();
    const int seen = layerConnection != nullptr ? errorCase.provoke() : NoLayerConnection;
    std::fflush(stderr);
    // Not exit: the parent's server is not this process's to stop.
    std::_Exit(seen | seenByEarlierHandler);
}

// The layer's line for an error of mapping the gone window, as a regular expression.
std::string ReportPattern(const char* fate) {
    char resource[32];
    std::snprintf(resource, sizeof resource, "0x%lx", goneWindow);
    return std::string("vorngl: X error ") + fate + R"(: BadWindow \(invalid Window parameter\) \(request )" +
           std::to_string(X_MapWindow) + R"(\.0, resource )" + resource + R"(, serial [0-9]+\))" + "\n";
}

class ErrorReportTest : public testing::TestWithParam<ErrorReportCase>, protected vorntest::ForkedLayerSuite {
protected:
    static void SetUpTestSuite() {
        Display* own = StartServer();
        if (own == nullptr) return;
        goneWindow = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(own, goneWindow);
        XSync(own, False);
    }
    static void TearDownTestSuite() { StopServer(); }
    void SetUp() override { ExpectServer(); }
};

TEST_P(ErrorReportTest, StandardErrorSaysWhatBecameOfEachError) {
    const ErrorReportCase& errorCase = GetParam();
    std::string pattern = "^";
    for (const char* fate : errorCase.reports) pattern += ReportPattern(fate);
    pattern += "$";
    EXPECT_EXIT(ProvokeAndExit(errorCase), testing::ExitedWithCode(errorCase.seen), pattern)
        << "exit status bits: 1 the trap failed, 2 the earlier handler got the other connection's error, "
           "4 it got one of the layer's, 8 it got an unexpected one, 16 an inner trap failed, "
           "32/64 a connection did not open";
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorReportTest, testing::ValuesIn(errorReportCases), vorntest::CaseName());

}  // namespace
