// What the in-process tests of the X11 layer share: one private X server for the
// whole test program (the layer opens its display once), a window procedure that
// records what it is sent, and a message pump with a deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "harness/x_session.h"

namespace vorntest {

// UTF-8, as the layer writes titles and class names for the X server.
std::string Narrow(const std::u16string& text);

struct Delivered {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message the recording procedure got, in order.
std::vector<Delivered>& DeliveredMessages();
LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The server all tests of this program share; started by the environment below.
XServer& SharedServer();

class SharedServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// A registered class and a window of it, destroyed and unregistered at the end.
class TestWindow {
public:
    TestWindow(const std::u16string& title, DWORD style, int x, int y, int width, int height);
    ~TestWindow();
    HWND Handle() const { return handle_; }
    Window Xid() const;  // found by title through the test's own connection
    std::string Title() const;
    std::string ClassName() const { return Narrow(className_); }

private:
    std::u16string className_;
    std::u16string title_;
    HWND handle_ = nullptr;
};

// Takes, translates and dispatches messages until the predicate holds or the
// deadline passes; every message taken is also appended to *taken when given.
bool PumpUntil(const std::function<bool()>& predicate, Milliseconds timeout, std::vector<MSG>* taken = nullptr);

// Maps the window and waits until the layer has seen it become viewable and take the focus.
bool ShowAndFocus(const TestWindow& window);

}  // namespace vorntest
