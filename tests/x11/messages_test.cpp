// The message queue of the X11 layer: real key input (XTest) and events from other
// clients, turned into the Win32 messages a window procedure expects.

#include "tests/x11/layer_harness.h"  // gtest before X11 and its macros

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <map>
#include <ostream>
#include <vector>

#include "platform/x11/connection/x11_connection.h"

namespace vorntest {
namespace {

constexpr LPARAM extendedKey = LPARAM{1} << 24;
constexpr LPARAM altContext = LPARAM{1} << 29;
constexpr LPARAM previousState = LPARAM{1} << 30;

// The first message of this kind taken from the queue since `from`.
const MSG* Find(const std::vector<MSG>& taken, UINT message, size_t from = 0) {
    for (size_t i = from; i < taken.size(); ++i) {
        if (taken[i].message == message) return &taken[i];
    }
    return nullptr;
}

class FocusedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<TestWindow>(u"keyboard probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
        ASSERT_TRUE(ShowAndFocus(*window_));
        display_ = SharedServer().Connection();
    }
    void TearDown() override { window_.reset(); }

    // Presses and releases the key and returns what the queue gave for it.
    std::vector<MSG> Type(const std::string& keysymName) {
        std::vector<MSG> taken;
        PressKey(display_, keysymName);
        PumpUntil([&] { return Find(taken, WM_KEYUP) != nullptr || Find(taken, WM_SYSKEYUP) != nullptr; },
                  Milliseconds(3000), &taken);
        return taken;
    }

    std::unique_ptr<TestWindow> window_;
    Display* display_ = nullptr;
};

struct KeyCase {
    const char* keysym;
    WPARAM virtualKey;
    bool extended;
};

void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.keysym; }

class VirtualKeyTest : public FocusedWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(VirtualKeyTest, KeyGivesItsWin32VirtualKey) {
    const KeyCase& c = GetParam();
    const std::vector<MSG> taken = Type(c.keysym);
    const MSG* down = Find(taken, WM_KEYDOWN);
    const MSG* up = Find(taken, WM_KEYUP);
    ASSERT_NE(down, nullptr) << c.keysym;
    ASSERT_NE(up, nullptr) << c.keysym;
    EXPECT_EQ(down->hwnd, window_->Handle());
    EXPECT_EQ(down->wParam, c.virtualKey) << c.keysym;
    EXPECT_EQ(up->wParam, c.virtualKey) << c.keysym;
    EXPECT_EQ((down->lParam & extendedKey) != 0, c.extended) << c.keysym;
    EXPECT_EQ(down->lParam & 0xFFFF, 1) << "repeat count";
    EXPECT_EQ(down->lParam & previousState, 0) << "the key was up before";
    EXPECT_NE(up->lParam & previousState, 0) << "and down before its release";
}

INSTANTIATE_TEST_SUITE_P(
    PcKeyboard, VirtualKeyTest,
    ::testing::Values(KeyCase{"a", 'A', false}, KeyCase{"z", 'Z', false}, KeyCase{"7", '7', false},
                      KeyCase{"F1", 0x70, false}, KeyCase{"F12", 0x7B, false}, KeyCase{"Escape", 0x1B, false},
                      KeyCase{"Return", 0x0D, false}, KeyCase{"KP_Enter", 0x0D, true},
                      KeyCase{"space", 0x20, false}, KeyCase{"Left", 0x25, true}, KeyCase{"Next", 0x22, true},
                      KeyCase{"Delete", 0x2E, true}, KeyCase{"semicolon", 0xBA, false},
                      KeyCase{"slash", 0xBF, false}, KeyCase{"bracketleft", 0xDB, false},
                      KeyCase{"apostrophe", 0xDE, false}, KeyCase{"KP_Add", 0x6B, false},
                      KeyCase{"KP_Divide", 0x6F, true}, KeyCase{"Shift_L", 0x10, false},
                      KeyCase{"Shift_R", 0x10, false}, KeyCase{"Control_L", 0x11, false},
                      KeyCase{"Control_R", 0x11, true}, KeyCase{"Super_L", 0x5B, true},
                      KeyCase{"Menu", 0x5D, true}),
    // Prefixed, as a name of digits alone is not taken for a test name.
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string("key_") + info.param.keysym; });

TEST_F(FocusedWindowTest, LeftAndRightShiftDifferInTheirScanCodes) {
    const MSG left = *Find(Type("Shift_L"), WM_KEYDOWN);
    const MSG right = *Find(Type("Shift_R"), WM_KEYDOWN);
    EXPECT_EQ((left.lParam >> 16) & 0xFF, 0x2A);
    EXPECT_EQ((right.lParam >> 16) & 0xFF, 0x36);
}

TEST_F(FocusedWindowTest, NumLockDecidesBetweenDigitAndNavigationKey) {
    const auto numLockOn = [&] {
        unsigned int state = 0;
        XkbGetIndicatorState(display_, XkbUseCoreKbd, &state);
        return (state & 2) != 0;  // the second indicator is Num Lock
    };
    const KeyCode keypadSeven = XKeysymToKeycode(display_, XStringToKeysym("KP_Home"));
    ASSERT_NE(keypadSeven, 0);
    for (bool wanted : {false, true}) {
        if (numLockOn() != wanted) Type("Num_Lock");
        ASSERT_TRUE(WaitUntil([&] { return numLockOn() == wanted; }, Milliseconds(2000)));
        std::vector<MSG> taken;
        XTestFakeKeyEvent(display_, keypadSeven, True, CurrentTime);
        XTestFakeKeyEvent(display_, keypadSeven, False, CurrentTime);
        XFlush(display_);
        PumpUntil([&] { return Find(taken, WM_KEYUP) != nullptr; }, Milliseconds(3000), &taken);
        const MSG* down = Find(taken, WM_KEYDOWN);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->wParam, wanted ? WPARAM{0x67} : WPARAM{0x24}) << "Num Lock " << wanted;
    }
    Type("Num_Lock");  // leave it off for the other tests
}

TEST_F(FocusedWindowTest, AltHeldAndF10GiveSystemKeys) {
    KeyDown(display_, "Alt_L");
    std::vector<MSG> taken = Type("x");
    KeyUp(display_, "Alt_L");
    // Alt's own release must be taken here, or the F10 below would stop at it.
    auto altReleased = [&] {
        for (const MSG& m : taken) {
            if ((m.message == WM_SYSKEYUP || m.message == WM_KEYUP) && m.wParam == VK_MENU) return true;
        }
        return false;
    };
    PumpUntil(altReleased, Milliseconds(3000), &taken);
    const MSG* alt = Find(taken, WM_SYSKEYDOWN);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->wParam, VK_MENU);
    const MSG* x = Find(taken, WM_SYSKEYDOWN, static_cast<size_t>(alt - taken.data()) + 1);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->wParam, WPARAM{'X'});
    EXPECT_NE(x->lParam & altContext, 0);
    EXPECT_EQ(Find(taken, WM_KEYDOWN), nullptr) << "nothing pressed with Alt is an ordinary key";

    const std::vector<MSG> f10 = Type("F10");
    ASSERT_NE(Find(f10, WM_SYSKEYDOWN), nullptr);
    EXPECT_EQ(Find(f10, WM_SYSKEYDOWN)->wParam, VK_F10);
    EXPECT_EQ(Find(f10, WM_KEYDOWN), nullptr);
}

TEST_F(FocusedWindowTest, HeldKeyRepeatsKeyDownsWithOneKeyUp) {
    std::vector<MSG> taken;
    KeyDown(display_, "b");
    PumpUntil([&] { return Find(taken, WM_KEYDOWN) != nullptr; }, Milliseconds(2000), &taken);
    PumpUntil([] { return false; }, Milliseconds(1000), &taken);  // past the server's auto-repeat delay
    KeyUp(display_, "b");
    PumpUntil([&] { return Find(taken, WM_KEYUP) != nullptr; }, Milliseconds(2000), &taken);
    std::vector<MSG> downs;
    for (const MSG& m : taken) {
        if (m.message == WM_KEYDOWN) downs.push_back(m);
    }
    ASSERT_GE(downs.size(), 2u);
    EXPECT_EQ(downs[0].lParam & previousState, 0);
    EXPECT_NE(downs[1].lParam & previousState, 0) << "a repeat says the key was already down";
    size_t ups = 0;
    for (const MSG& m : taken) ups += m.message == WM_KEYUP ? 1 : 0;
    EXPECT_EQ(ups, 1u) << "no release between the repeats";
}

TEST_F(FocusedWindowTest, KeySentByAnotherClientIsInputToo) {
    XEvent event = {};
    event.xkey.type = KeyPress;
    event.xkey.display = display_;
    event.xkey.window = window_->Xid();
    event.xkey.root = DefaultRootWindow(display_);
    event.xkey.keycode = XKeysymToKeycode(display_, XStringToKeysym("F1"));
    event.xkey.same_screen = True;
    XSendEvent(display_, window_->Xid(), True, KeyPressMask, &event);
    XFlush(display_);
    std::vector<MSG> taken;
    PumpUntil([&] { return Find(taken, WM_KEYDOWN) != nullptr; }, Milliseconds(3000), &taken);
    ASSERT_NE(Find(taken, WM_KEYDOWN), nullptr);
    EXPECT_EQ(Find(taken, WM_KEYDOWN)->wParam, VK_F1);
}

// F13 and up are missing from the server's keymap; binding one changes the mapping,
// which the layer must follow.
TEST_F(FocusedWindowTest, KeymapChangesAreFollowed) {
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display_, &minKeycode, &maxKeycode);
    KeyCode spare = 0;
    for (int code = maxKeycode; code >= minKeycode && spare == 0; --code) {
        if (XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0) == NoSymbol) spare = static_cast<KeyCode>(code);
    }
    ASSERT_NE(spare, 0);
    KeySym f20 = XStringToKeysym("F20");
    XChangeKeyboardMapping(display_, spare, 1, &f20, 1);
    XSync(display_, False);
    std::vector<MSG> taken;
    PumpUntil([] { return false; }, Milliseconds(300), &taken);  // the MappingNotify arrives
    XTestFakeKeyEvent(display_, spare, True, CurrentTime);
    XTestFakeKeyEvent(display_, spare, False, CurrentTime);
    XFlush(display_);
    PumpUntil([&] { return Find(taken, WM_KEYUP) != nullptr; }, Milliseconds(3000), &taken);
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display_, spare, 1, &none, 1);
    XSync(display_, False);
    ASSERT_NE(Find(taken, WM_KEYDOWN), nullptr);
    EXPECT_EQ(Find(taken, WM_KEYDOWN)->wParam, WPARAM{0x83});
}

TEST_F(FocusedWindowTest, TranslateMessagePostsTheCharacter) {
    const std::vector<MSG> taken = Type("q");
    const MSG* character = Find(taken, WM_CHAR);
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->wParam, WPARAM{'q'});
}

// The window manager's close and Alt+F4 without one both end in WM_CLOSE, and the
// default handling of WM_CLOSE destroys the window.
TEST_F(FocusedWindowTest, DeleteWindowRequestBecomesCloseCommandThenClose) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_->Xid();
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_->Xid(), False, NoEventMask, &event);
    XFlush(display_);
    std::vector<MSG> taken;
    DeliveredMessages().clear();
    ASSERT_TRUE(PumpUntil([&] { return Find(taken, WM_SYSCOMMAND) != nullptr; }, Milliseconds(3000), &taken));
    EXPECT_EQ(Find(taken, WM_SYSCOMMAND)->wParam, SC_CLOSE);
    bool closed = false, destroyed = false;
    for (const Delivered& d : DeliveredMessages()) {
        closed = closed || d.message == WM_CLOSE;
        destroyed = destroyed || (closed && d.message == WM_DESTROY);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(destroyed) << "WM_CLOSE's default is DestroyWindow";
    EXPECT_FALSE(DestroyWindow(window_->Handle()));
}

// Another client destroys the window: the layer asks it to close, as the close
// button would, and DefWindowProc's DestroyWindow then ends it.
TEST_F(FocusedWindowTest, WindowDestroyedByAnotherClientIsAskedToClose) {
    const Window xid = window_->Xid();
    ASSERT_NE(xid, 0u);
    DeliveredMessages().clear();
    XDestroyWindow(display_, xid);
    XFlush(display_);
    std::vector<MSG> taken;
    ASSERT_TRUE(PumpUntil([&] { return Find(taken, WM_CLOSE) != nullptr; }, Milliseconds(3000), &taken));
    EXPECT_EQ(Find(taken, WM_CLOSE)->hwnd, window_->Handle());
    bool destroyed = false;
    for (const Delivered& d : DeliveredMessages()) destroyed = destroyed || d.message == WM_DESTROY;
    EXPECT_TRUE(destroyed) << "WM_CLOSE's default is DestroyWindow";
    EXPECT_FALSE(DestroyWindow(window_->Handle()));
}

// Between the focused window's destruction and the next window's taking the focus
// keys go to no window of ours; the next one gets the presses of the keys still
// held, but not again a press the first window took.
TEST_F(FocusedWindowTest, KeysPressedBetweenTwoFocusedWindowsReachTheSecond) {
    KeyDown(display_, "F1");
    std::vector<MSG> taken;
    EXPECT_TRUE(PumpUntil([&] { return Find(taken, WM_KEYDOWN) != nullptr; }, Milliseconds(3000), &taken));
    window_.reset();
    KeyDown(display_, "Escape");
    XSync(display_, False);
    TestWindow next(u"keyboard probe, the next one", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    const bool focused = ShowAndFocus(next);
    PumpUntil([] { return false; }, Milliseconds(300));
    auto delivered = [&](UINT message, WPARAM key) {
        int count = 0;
        for (const Delivered& d : DeliveredMessages()) {
            count += d.window == next.Handle() && d.message == message && d.wParam == key;
        }
        return count;
    };
    EXPECT_EQ(delivered(WM_KEYDOWN, VK_ESCAPE), 1);
    EXPECT_EQ(delivered(WM_KEYDOWN, VK_F1), 0) << "the first window had taken F1's press";
    KeyUp(display_, "Escape");
    KeyUp(display_, "F1");
    EXPECT_TRUE(PumpUntil([&] { return delivered(WM_KEYUP, VK_ESCAPE) == 1; }, Milliseconds(3000)));
    EXPECT_TRUE(focused);
}

// The main loop's rule: one message a pass, and a pass that finds none draws a
// frame, which sees the keys down then; F1 is cleared when seen, as its toggle
// does. How many frames saw each of these keys down, until `until` passes.
std::map<WPARAM, int> FramesThatSawKeysDown(const std::vector<WPARAM>& keys, Milliseconds until) {
    std::map<WPARAM, bool> down;
    std::map<WPARAM, int> frames;
    WaitUntil(
        [&] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_KEYDOWN) down[message.wParam] = true;
                if (message.message == WM_KEYUP) down[message.wParam] = false;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            for (WPARAM key : keys) {
                if (!down[key]) continue;
                frames[key]++;
                down[key] = false;
            }
            return false;
        },
        until, Milliseconds(2));
    return frames;
}

// Keys tapped while no window of ours has the focus come and go before any frame
// could see them; each is seen by one frame of the next window, but a key tapped
// again and again then is seen once, as on Win32 the taps read in one go merge:
// else every F1 typed during a toggle would make a toggle of its own.
TEST_F(FocusedWindowTest, KeysTappedBetweenTwoFocusedWindowsAreEachSeenByOneFrame) {
    window_.reset();
    for (const char* key : {"F1", "a", "F1", "F1", "Escape", "a"}) PressKey(display_, key);
    XSync(display_, False);
    TestWindow next(u"keyboard probe, the next one", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    ShowWindow(next.Handle(), SW_SHOW);
    SetFocus(next.Handle());
    XSync(x11::Connection(), False);  // the taps are read in one go, as a program does after a toggle
    std::map<WPARAM, int> frames = FramesThatSawKeysDown({VK_F1, VK_ESCAPE, 'A'}, Milliseconds(1000));
    EXPECT_EQ(frames[VK_F1], 1) << "three F1 taps during one change";
    EXPECT_EQ(frames[VK_ESCAPE], 1);
    EXPECT_EQ(frames['A'], 1);
}

// A frame saw F1 down on the window (its toggle begins there), and F1 was tapped again
// before the window went, read only by the next one: a tap of the same change, which
// merges with the one seen. Were it seen too, one change's taps would make two
// changes, and fast typing would leave a toggle queued behind every change.
TEST_F(FocusedWindowTest, TapAfterOneAFrameSawOnTheWindowMergesWithIt) {
    KeyDown(display_, "F1");
    std::vector<MSG> taken;
    const bool seen = PumpUntil([&] { return Find(taken, WM_KEYDOWN) != nullptr; }, Milliseconds(3000), &taken);
    KeyUp(display_, "F1");
    PressKey(display_, "F1");
    XSync(display_, False);  // typed before the window goes: of the change the frame saw
    DestroyWindow(window_->Handle());  // not window_.reset(), whose pump would read the tap now
    TestWindow next(u"keyboard probe, the next one", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    ShowWindow(next.Handle(), SW_SHOW);
    SetFocus(next.Handle());
    XSync(x11::Connection(), False);
    std::map<WPARAM, int> frames = FramesThatSawKeysDown({VK_F1}, Milliseconds(1000));
    int pressesForNext = 0;
    for (const Delivered& d : DeliveredMessages()) {
        pressesForNext += d.window == next.Handle() && d.message == WM_KEYDOWN && d.wParam == VK_F1;
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(pressesForNext, 1) << "the second tap reaches the next window";
    EXPECT_EQ(frames[VK_F1], 0) << "the second tap was seen as well";
}

// The keyboard is held from the focused window's end until the next window has the
// focus; a next window that never gets it must not keep the user's keyboard, even
// where no event comes to the program meanwhile.
TEST_F(FocusedWindowTest, KeyboardHeldAfterTheFocusedWindowEndsIsLetGoWithoutAnyEvent) {
    window_.reset();
    const Window root = DefaultRootWindow(display_);
    ASSERT_EQ(XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), AlreadyGrabbed)
        << "the program does not hold the keyboard";
    const bool letGo = PumpUntil(
        [&] { return XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess; },
        Milliseconds(3000));
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    EXPECT_TRUE(letGo) << "the keyboard is still held three seconds on";
}

TEST_F(FocusedWindowTest, AltF4WithoutWindowManagerCloses) {
    DeliveredMessages().clear();
    KeyDown(display_, "Alt_L");
    Type("F4");
    KeyUp(display_, "Alt_L");
    PumpUntil([] { return false; }, Milliseconds(200));
    bool closed = false;
    for (const Delivered& d : DeliveredMessages()) closed = closed || d.message == WM_CLOSE;
    EXPECT_TRUE(closed);
}

TEST_F(FocusedWindowTest, QuitComesAfterTheQueuedMessages) {
    PressKey(display_, "c");
    MSG message;
    ASSERT_TRUE(WaitUntil([&] { return PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) != FALSE; },
                          Milliseconds(3000)));
    PostQuitMessage(3);
    std::vector<UINT> order;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(message.message);
        if (message.message == WM_QUIT) {
            EXPECT_EQ(message.wParam, 3u);
            EXPECT_EQ(message.hwnd, nullptr);
            break;
        }
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.front(), WM_KEYDOWN);
    EXPECT_EQ(order.back(), WM_QUIT);
    std::vector<MSG> rest;
    PumpUntil([] { return false; }, Milliseconds(100), &rest);
    EXPECT_EQ(Find(rest, WM_QUIT), nullptr) << "one quit, taken once";
}

TEST_F(FocusedWindowTest, ResizeFromOutsideIsSentAsWmSize) {
    XResizeWindow(display_, window_->Xid(), 333, 222);
    XFlush(display_);
    EXPECT_TRUE(PumpUntil(
        [] {
            for (const Delivered& d : DeliveredMessages()) {
                if (d.message == WM_SIZE && d.lParam == MAKELPARAM(333, 222) && d.wParam == SIZE_RESTORED) return true;
            }
            return false;
        },
        Milliseconds(3000)));
}

TEST_F(FocusedWindowTest, EmptyQueueGivesNothing) {
    PumpUntil([] { return false; }, Milliseconds(100));
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

// The pointer's image while it is over the window, as the server would draw it.
bool CursorIsBlank(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) return false;
    bool blank = true;
    for (unsigned long i = 0; i < static_cast<unsigned long>(image->width) * image->height; ++i) {
        blank = blank && (image->pixels[i] >> 24) == 0;
    }
    XFree(image);
    return blank;
}

TEST_F(FocusedWindowTest, CursorHidesBelowZeroAndComesBackAtZero) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), 100, 75, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] { return !CursorIsBlank(display_); }, Milliseconds(2000))) << "the arrow shows";
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_TRUE(WaitUntil([&] { return CursorIsBlank(display_); }, Milliseconds(2000)));
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_TRUE(CursorIsBlank(display_)) << "still below zero";
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(WaitUntil([&] { return !CursorIsBlank(display_); }, Milliseconds(2000)));
}

}  // namespace
}  // namespace vorntest
