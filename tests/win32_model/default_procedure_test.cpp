/*
 * Runs the default window procedure over a table of messages and compares both its result and what
 * it asks of the layer beneath it. The layer is a set of four recording calls (destroy, send,
 * post, screen saver) that turn each request into one line of text in a shared list. The list is
 * emptied before each case, so an empty expectation means that the message asked for nothing.
 */
#include "platform/win32_model/default_procedure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using win32_model::DefaultProcedureCalls;
using win32_model::DefaultWindowProcedure;

const HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x10001});

// What the default procedure asked of the layer, as "call window message wParam lParam".
std::vector<std::string>& Asked() {
    // Built at the first call, so it exists however early something is recorded.
    static std::vector<std::string> asked;
    return asked;
}

std::string Of(HWND target) { return target == window ? "window" : "other"; }

void Note(const std::string& call, HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    Asked().push_back(call + " " + Of(target) + " " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                      std::to_string(lParam));
}

// The lambdas capture nothing, so they can stand in a constexpr table; what they record goes
// through Asked() instead.
constexpr DefaultProcedureCalls recordingCalls = {
    [](HWND target) {
        Asked().push_back("destroy " + Of(target));
        return TRUE;
    },
    [](HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
        Note("send", target, message, wParam, lParam);
        return LRESULT{0};
    },
    [](HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
        Note("post", target, message, wParam, lParam);
        return true;
    },
    [](WPARAM command, LPARAM lParam) {
        Asked().push_back("screen saver " + std::to_string(command) + " " + std::to_string(lParam));
    },
};

constexpr LPARAM f4KeyData = 0x003E0001;    // scan code 0x3E, one press
// Joined with f4KeyData this gives 0x203E0001, the key data of F4 pressed with Alt down.
constexpr LPARAM altHeld = LPARAM{1} << 29;  // the context code
#if UINTPTR_MAX > 0xFFFFFFFFu
// Shifting a 32-bit WPARAM by 32 is undefined, so where pointers have 32 bits this is 0 and its
// case repeats the plain screen saver one.
constexpr WPARAM beyondThirtyTwoBits = WPARAM(1) << 32;
#else
constexpr WPARAM beyondThirtyTwoBits = 0;
#endif

// WM_SYSCOMMAND is 0x112 and SC_CLOSE 0xF060, so this reads "post window 274 61536 0".
const std::string closeCommand = "post window " + std::to_string(WM_SYSCOMMAND) + " " + std::to_string(SC_CLOSE) + " 0";
const std::string close = "send window " + std::to_string(WM_CLOSE) + " 0 0";

struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    std::vector<std::string> asked;
};

// The strings above must be defined first, since objects at namespace level are initialised in
// order and the table copies them. The low four bits of a system command do not count when it is
// recognised: SC_CLOSE | 0xF is 0xF06F and still closes. The screen saver call nevertheless gets
// the wParam whole, so 0xF173 arrives with its 3.
const Case cases[] = {
    {"creation goes on", WM_NCCREATE, 0, 0, TRUE, {}},
    {"close destroys", WM_CLOSE, 0, 0, 0, {"destroy window"}},
    {"Alt+F4 posts the close command", WM_SYSKEYDOWN, VK_F4, f4KeyData | altHeld, 0, {closeCommand}},
    {"F4 without Alt", WM_SYSKEYDOWN, VK_F4, f4KeyData, 0, {}},
    {"Alt+F10", WM_SYSKEYDOWN, VK_F10, altHeld, 0, {}},
    {"F4 as a plain key", WM_KEYDOWN, VK_F4, f4KeyData | altHeld, 0, {}},
    {"the close command sends close", WM_SYSCOMMAND, SC_CLOSE, 0, 0, {close}},
    {"its low bits are the system's", WM_SYSCOMMAND, SC_CLOSE | 0xF, 0, 0, {close}},
    {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, 0, {"screen saver " + std::to_string(SC_SCREENSAVE) + " 0"}},
    {"monitor power, whole wParam and lParam",
     WM_SYSCOMMAND,
     SC_MONITORPOWER | 0x3,
     2,
     0,
     {"screen saver " + std::to_string(SC_MONITORPOWER | 0x3) + " 2"}},
    {"bits above the command",
     WM_SYSCOMMAND,
     beyondThirtyTwoBits | SC_SCREENSAVE,
     0,
     0,
     {"screen saver " + std::to_string(beyondThirtyTwoBits | SC_SCREENSAVE) + " 0"}},
    {"the key menu", WM_SYSCOMMAND, SC_KEYMENU, 0, 0, {}},
    {"another command", WM_SYSCOMMAND, 0xF000, 0, 0, {}},
    {"destroy", WM_DESTROY, 0, 0, 0, {}},
    {"character", WM_CHAR, 'a', 0, 0, {}},
    {"activation", WM_ACTIVATE, WA_ACTIVE, 0, 0, {}},
};

TEST(DefaultProcedureTest, WhatEachMessageAsksOfTheLayer) {
    for (const Case& c : cases) {
        Asked().clear();
        EXPECT_EQ(DefaultWindowProcedure(recordingCalls, window, c.message, c.wParam, c.lParam), c.result) << c.what;
        EXPECT_EQ(Asked(), c.asked) << c.what;
    }
}

}  // namespace
