// The program's dispatcher (platform/linux/win32_calls.cpp), built with the Wayland
// layer, between two recording layers: the first call of any kind makes the choice,
// once, and every call then goes to the chosen layer's function of the same name.
// The choice is made once a process, so each case runs in a child of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/layer_choice/fake_layers.h"

namespace {

// Calls a Win32 function with each argument zero or null.
template <class Result, class... Parameters>
void CallWithZeros(Result (*call)(Parameters...)) {
    call(Parameters{}...);
}

struct NamedCall {
    const char* name;
    void (*call)();
};

#define VORNGL_NAMED_CALL(result, name, parameters, arguments) {#name, [] { CallWithZeros(&::name); }},
const NamedCall everyCall[] = {VORNGL_LAYER_CALLS(VORNGL_NAMED_CALL)};
#undef VORNGL_NAMED_CALL

std::string Summary(const char* layer, const fake_layers::Record& record, const std::vector<std::string>& made) {
    const bool same = record.calls == made;
    return std::string(layer) + ": " + std::to_string(record.calls.size()) + " calls" +
           (same && !made.empty() ? ", each the call made" : "") + ", " + std::to_string(record.connects) +
           " connects";
}

// Every call twice, the second time past the choice; then what each layer got, on
// standard error for the parent to match, and exit 0.
[[noreturn]] void CallEverythingAndSay() {
    std::vector<std::string> made;
    for (int round = 0; round < 2; ++round) {
        for (const NamedCall& call : everyCall) {
            call.call();
            made.emplace_back(call.name);
        }
    }
    const std::string said = Summary("x11", fake_layers::x11, made) + "; " +
                             Summary("wayland", fake_layers::wayland, made) + "\n";
    std::fputs(said.c_str(), stderr);
    std::exit(0);
}

void SetEnvironment(const char* forced, const char* waylandDisplay, bool compositorAnswers) {
    if (forced != nullptr) {
        setenv("VORNGL_PLATFORM", forced, 1);
    } else {
        unsetenv("VORNGL_PLATFORM");
    }
    if (waylandDisplay != nullptr) {
        setenv("WAYLAND_DISPLAY", waylandDisplay, 1);
    } else {
        unsetenv("WAYLAND_DISPLAY");
    }
    unsetenv("XDG_SESSION_TYPE");
    fake_layers::wayland.connectAnswer = compositorAnswers;
    fake_layers::x11.connectAnswer = true;
}

const std::string calls = std::to_string(2 * (sizeof everyCall / sizeof everyCall[0])) + " calls";

TEST(DispatchTest, AWaylandSessionGetsEveryCallOnWaylandAfterOneConnect) {
    EXPECT_EXIT(
        {
            SetEnvironment(nullptr, "wayland-1", true);
            CallEverythingAndSay();
        },
        ::testing::ExitedWithCode(0), "^x11: 0 calls, 0 connects; wayland: " + calls + ", each the call made, 1 connects\n$");
}

TEST(DispatchTest, WithoutTheCompositorEveryCallGoesToX11AfterSayingSo) {
    EXPECT_EXIT(
        {
            SetEnvironment(nullptr, "wayland-1", false);
            CallEverythingAndSay();
        },
        ::testing::ExitedWithCode(0),
        "^vorngl: cannot connect to the Wayland display \"wayland-1\"; trying the X display.\n"
        "x11: " + calls + ", each the call made, 0 connects; wayland: 0 calls, 1 connects\n$");
}

TEST(DispatchTest, ForcedX11NeverAsksWayland) {
    EXPECT_EXIT(
        {
            SetEnvironment("x11", "wayland-1", true);
            CallEverythingAndSay();
        },
        ::testing::ExitedWithCode(0), "^x11: " + calls + ", each the call made, 0 connects; wayland: 0 calls, 0 connects\n$");
}

TEST(DispatchTest, AnUnknownPlatformEndsTheProcessAtTheFirstCall) {
    EXPECT_EXIT(
        {
            SetEnvironment("gtk", nullptr, true);
            PostQuitMessage(0);
            std::fputs("went on\n", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^vorngl: VORNGL_PLATFORM=gtk names no platform; this build has x11 and wayland.\n$");
}

}  // namespace
