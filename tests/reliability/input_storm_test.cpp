// A hundred thousand key events with random codes, modifier states and repeats,
// from XTest and sent straight to the window, mixed with random client messages
// and property changes from another client. Afterwards nothing is held, the
// program draws, F1 toggles once and Escape ends it.
#include "tests/reliability/sampled_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace reliability {
namespace {

constexpr int keyEventCount = 100000;
constexpr std::uint32_t defaultSeed = 0x5EED2026;
constexpr int firstKeycode = 8, lastKeycode = 255;

// Keys whose press legitimately acts: Escape ends, F1 toggles, Alt+F4 closes (F4 is
// left out whatever the modifiers, since a random state may hold Alt). Their
// releases stay in the storm.
bool KeycodeActs(Display* display, int keycode) {
    const KeySym acting[] = {XK_Escape, XK_F1, XK_F4, XK_KP_F1, XK_KP_F4};
    for (int group = 0; group < 4; ++group) {
        for (int level = 0; level < 4; ++level) {
            const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), group, level);
            if (std::find(std::begin(acting), std::end(acting), keysym) != std::end(acting)) return true;
        }
    }
    return false;
}

// The keyboard's own helpers would turn some random sequences into lasting state
// (five Shift presses make Shift sticky; Shift+NumLock gives the keypad to the
// pointer): they are off, as on most desktops.
void TurnOffAccessibilityControls(Display* display) {
    XkbChangeEnabledControls(display, XkbUseCoreKbd,
                             XkbAccessXKeysMask | XkbStickyKeysMask | XkbSlowKeysMask | XkbBounceKeysMask |
                                 XkbMouseKeysMask | XkbAccessXTimeoutMask,
                             0);
}

class Storm {
public:
    Storm(Display* display, Window window, std::uint32_t seed) : display_(display), window_(window), random_(seed) {
        for (int code = firstKeycode; code <= lastKeycode; ++code) {
            if (!KeycodeActs(display, code)) pressable_.push_back(code);
        }
        MakeAtomPool();
    }

    int Pressable() const { return static_cast<int>(pressable_.size()); }

    // One event of the storm; true when it was a key event.
    bool Next() {
        const int roll = Uniform(0, 99);
        if (roll < 4) {
            SendRandomClientMessage();
            return false;
        }
        if (roll < 6) {
            ChangeRandomProperty();
            return false;
        }
        const bool fromXTest = Uniform(0, 1) == 0;
        std::vector<int>& held = fromXTest ? heldByXTest_ : heldBySending_;
        const int kind = Uniform(0, 99);
        if (kind < 40 || held.empty()) {
            const int code = pressable_[static_cast<size_t>(Uniform(0, Pressable() - 1))];
            held.push_back(code);
            Key(fromXTest, code, true);
        } else if (kind < 55) {
            Key(fromXTest, held[static_cast<size_t>(Uniform(0, static_cast<int>(held.size()) - 1))], true);  // a repeat
        } else if (kind < 90) {
            const size_t index = static_cast<size_t>(Uniform(0, static_cast<int>(held.size()) - 1));
            Key(fromXTest, held[index], false);
            held.erase(held.begin() + static_cast<long>(index));
        } else {
            Key(fromXTest, Uniform(firstKeycode, lastKeycode), false);  // a release of a key not held
        }
        return true;
    }

    // Releases every key both ways, and clears what the storm may have latched or
    // locked on the keyboard (Caps Lock, Num Lock, a group).
    void ReleaseEverything() {
        for (int code = firstKeycode; code <= lastKeycode; ++code) {
            Key(true, code, false);
            SendKey(code, false, 0);
        }
        XkbLockModifiers(display_, XkbUseCoreKbd, 0xFF, 0);
        XkbLatchModifiers(display_, XkbUseCoreKbd, 0xFF, 0);
        XkbLockGroup(display_, XkbUseCoreKbd, 0);
        TurnOffAccessibilityControls(display_);
        XSync(display_, False);
        heldByXTest_.clear();
        heldBySending_.clear();
    }

private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void MakeAtomPool() {
        for (Atom predefined = 1; predefined <= XA_LAST_PREDEFINED; ++predefined) atoms_.push_back(predefined);
        const char* names[] = {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_PING",
                               "_NET_WM_SYNC_REQUEST", "_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_PID",
                               "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
                               "_NET_WM_WINDOW_TYPE", "UTF8_STRING", "WM_DELETE_WINDOW"};
        for (const char* name : names) atoms_.push_back(XInternAtom(display_, name, False));
        for (int i = 0; i < 32; ++i) {
            atoms_.push_back(XInternAtom(display_, ("VORNTEST_STORM_" + std::to_string(i)).c_str(), False));
        }
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        // The tests find the window by its title; everything else may be overwritten.
        const Atom titles[] = {XA_WM_NAME, XInternAtom(display_, "_NET_WM_NAME", False)};
        for (const Atom atom : atoms_) {
            if (std::find(std::begin(titles), std::end(titles), atom) == std::end(titles)) properties_.push_back(atom);
        }
    }

    Atom AnyAtom() { return atoms_[static_cast<size_t>(Uniform(0, static_cast<int>(atoms_.size()) - 1))]; }

    void Key(bool fromXTest, int code, bool down) {
        if (fromXTest) {
            XTestFakeKeyEvent(display_, static_cast<unsigned>(code), down ? True : False, CurrentTime);
        } else {
            SendKey(code, down, static_cast<unsigned>(Uniform(0, 0x7FFF)));  // modifiers, buttons and group
        }
    }

public:
    void SendKey(int code, bool down, unsigned int state) {
        XEvent event = {};
        event.xkey.type = down ? KeyPress : KeyRelease;
        event.xkey.display = display_;
        event.xkey.window = window_;
        event.xkey.root = DefaultRootWindow(display_);
        event.xkey.time = CurrentTime;
        event.xkey.x = event.xkey.y = 10;
        event.xkey.state = state;
        event.xkey.keycode = static_cast<unsigned>(code);
        event.xkey.same_screen = True;
        XSendEvent(display_, window_, False, 0, &event);  // no mask: to the window's own client
    }

private:
    void SendRandomClientMessage() {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        const int formats[] = {8, 16, 32};
        event.xclient.format = formats[Uniform(0, 2)];
        event.xclient.message_type = AnyAtom();
        for (long& word : event.xclient.data.l) word = static_cast<long>(random_());
        if (Uniform(0, 3) == 0) {  // a window manager's protocol message, but never the close request
            event.xclient.message_type = protocols_;
            event.xclient.format = 32;
            Atom protocol = deleteWindow_;
            while (protocol == deleteWindow_) protocol = Uniform(0, 1) ? AnyAtom() : static_cast<Atom>(random_());
            event.xclient.data.l[0] = static_cast<long>(protocol);
        }
        XSendEvent(display_, window_, False, 0, &event);
    }

    void ChangeRandomProperty() {
        const Atom property = properties_[static_cast<size_t>(Uniform(0, static_cast<int>(properties_.size()) - 1))];
        if (Uniform(0, 3) == 0) {
            XDeleteProperty(display_, window_, property);
            return;
        }
        const int formats[] = {8, 16, 32};
        const int format = formats[Uniform(0, 2)];
        const int count = Uniform(0, 32);
        std::vector<long> data(static_cast<size_t>(count));  // Xlib takes 32-bit items as longs
        for (long& item : data) item = static_cast<long>(random_());
        const int modes[] = {PropModeReplace, PropModePrepend, PropModeAppend};
        XChangeProperty(display_, window_, property, AnyAtom(), format, modes[Uniform(0, 2)],
                        reinterpret_cast<const unsigned char*>(data.data()), count);
    }

    Display* display_;
    Window window_;
    std::mt19937 random_;
    std::vector<int> pressable_;
    std::vector<int> heldByXTest_, heldBySending_;
    std::vector<Atom> atoms_, properties_;
    Atom protocols_ = 0, deleteWindow_ = 0;
};

std::uint32_t StormSeed() {
    const char* given = std::getenv("VORNGL_STORM_SEED");  // to replay a failure
    return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0)) : defaultSeed;
}

bool NoKeyDownOnTheServer(Display* display) {
    char keys[32];
    XQueryKeymap(display, keys);
    return std::all_of(std::begin(keys), std::end(keys), [](char bits) { return bits == 0; });
}

class InputStormTest : public SampledSession {};

// No window manager here: its own key bindings (Alt+Tab, a desktop switch) would
// act on random modifier combinations, which is not the program's doing.
TEST_F(InputStormTest, AHundredThousandKeyEventsLeaveNothingHeldAndTheProgramResponsive) {
    StartServer(vorntest::ServerKind::Xvfb, false, vorntest::KeyRepeat::On);
    StartProgram();
    const Window window = OpenWindowed();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(FramesAdvance(10)) << "not drawing before the storm";
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    ASSERT_EQ(focus, window) << "XTest's events would go elsewhere";
    TurnOffAccessibilityControls(display_);

    const Holdings before = Sample();
    const std::uint32_t seed = StormSeed();
    std::printf("storm seed 0x%X (replay with VORNGL_STORM_SEED)\n", seed);
    RecordProperty("seed", static_cast<int>(seed));
    Storm storm(display_, window, seed);
    ASSERT_GT(storm.Pressable(), 150) << "the keyboard has too few keys to storm with";
    int keyEvents = 0, otherEvents = 0;
    const auto stormStart = std::chrono::steady_clock::now();
    while (keyEvents < keyEventCount) {
        (storm.Next() ? keyEvents : otherEvents)++;
        if ((keyEvents + otherEvents) % 256 == 0) XFlush(display_);
        if ((keyEvents + otherEvents) % 8192 == 0) {
            XSync(display_, False);  // the server keeps up with us; the program with it
            ASSERT_TRUE(program_->Running()) << "the program ended after " << keyEvents << " key events; " << program_->Stderr();
        }
    }
    storm.ReleaseEverything();
    const auto stormEnd = std::chrono::steady_clock::now();

    ASSERT_TRUE(program_->Running()) << program_->Stderr();
    EXPECT_TRUE(NoKeyDownOnTheServer(display_));
    ASSERT_TRUE(FramesAdvance(20, Milliseconds(60000))) << "no frames after the storm";
    const auto milliseconds = [](auto duration) {
        return static_cast<long long>(std::chrono::duration_cast<Milliseconds>(duration).count());
    };
    std::printf("%d key events, %d client messages and property changes sent in %lld ms; 20 frames drawn %lld ms "
                "after\n",
                keyEvents, otherEvents, milliseconds(stormEnd - stormStart),
                milliseconds(std::chrono::steady_clock::now() - stormEnd));
    std::this_thread::sleep_for(Milliseconds(500));  // time for a key left held to act
    const Holdings after = Sample();
    std::printf("before and after: %d and %d open files, %d and %d X resources, %ld and %ld kB resident\n",
                before.openFiles, after.openFiles, before.XResourceTotal(), after.XResourceTotal(),
                before.residentKilobytes, after.residentKilobytes);
    EXPECT_EQ(after.openFiles, before.openFiles);
    EXPECT_EQ(after.xResources, before.xResources) << "X resources " << before.XResourceTotal() << " -> "
                                                   << after.XResourceTotal();
    EXPECT_EQ(vorntest::FindWindowByTitle(display_, mainTitle), window) << "a key of the storm acted";
    EXPECT_TRUE(vorntest::IsWindowViewable(display_, window));
    const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, window);
    EXPECT_EQ(geometry.width, 1024);
    EXPECT_EQ(geometry.height, 768);

    // F1 acts exactly once: the refused switch, "yes" to windowed, the small window,
    // and then no second toggle, no second box. It is sent the way half the storm
    // was, so that way is known to reach the program; Escape at the end goes by
    // XTest, the other half's way, to the window that had the focus throughout.
    server_->Run("xset r off");  // held keys do not repeat into the next window
    storm.SendKey(XKeysymToKeycode(display_, XK_F1), true, 0);
    XFlush(display_);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return !vorntest::IsWindowViewable(display_, window); }, Milliseconds(10000)))
        << "F1 did nothing after the storm";
    ASSERT_TRUE(Answer("Vorn GL", "y"));
    const Window small = WaitForNewWindow(window);
    ASSERT_NE(small, 0u) << program_->Stderr();
    EXPECT_TRUE(SizeBecomes(small, 640, 480));
    EXPECT_TRUE(FramesAdvance(20)) << "the new window does not draw";
    std::this_thread::sleep_for(Milliseconds(1000));
    EXPECT_EQ(vorntest::FindWindowByTitle(display_, "Vorn GL"), 0u) << "a second toggle";
    EXPECT_EQ(vorntest::FindWindowByTitle(display_, mainTitle), small) << "a second toggle";
    EXPECT_TRUE(vorntest::IsWindowViewable(display_, small));

    EXPECT_TRUE(EscapeEndsWithStatusZero(small)) << program_->Stderr();
}

}  // namespace
}  // namespace reliability
