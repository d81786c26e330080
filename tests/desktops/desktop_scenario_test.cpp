// The program as a user meets it on a row of desktops: one scenario, run under each
// window manager on Xvfb, and on Xorg with the dummy driver, whose screen can switch.
// The box comes up focused and cannot be closed; No opens the window (at its size where
// the window manager lets it have one), dark red and focused; Escape ends the program;
// a close through the window manager ends it too; where the screen can switch, Yes
// gives a fullscreen window covering the output, and Escape puts the screen back.
// Each row prints what it saw, for the notes on those desktops.
#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/support/program_session.h"
#include "tests/support/screen_reading.h"

namespace {

using vorntest::Milliseconds;
using vorntest::ServerKind;
using vorntest::WindowManagerKind;

struct Desktop {
    const char* name;
    ServerKind server;
    WindowManagerKind windowManager;
};

std::ostream& operator<<(std::ostream& out, const Desktop& desktop) { return out << desktop.name; }

const Desktop desktops[] = {
    {"OpenboxOnXvfb", ServerKind::Xvfb, WindowManagerKind::Openbox},
    {"Xfwm4OnXvfb", ServerKind::Xvfb, WindowManagerKind::Xfwm4},
    {"I3OnXvfb", ServerKind::Xvfb, WindowManagerKind::I3},
    {"MetacityOnXvfb", ServerKind::Xvfb, WindowManagerKind::Metacity},
    {"OpenboxOnXorg", ServerKind::XorgDummy, WindowManagerKind::Openbox},
    {"Xfwm4OnXorg", ServerKind::XorgDummy, WindowManagerKind::Xfwm4},
    {"I3OnXorg", ServerKind::XorgDummy, WindowManagerKind::I3},
    {"MetacityOnXorg", ServerKind::XorgDummy, WindowManagerKind::Metacity},
};

const Milliseconds settle(400);  // long enough for a window manager to act on a request

std::string AtomNames(Display* display, const std::string& numbers) {
    std::string names;
    std::stringstream list(numbers);
    for (std::string number; std::getline(list, number, ',');) {
        char* name = XGetAtomName(display, static_cast<Atom>(std::stoul(number)));
        if (name == nullptr) continue;
        std::string shortName = name;
        XFree(name);
        for (const char* prefix : {"_NET_WM_ACTION_", "_NET_WM_STATE_"}) {
            if (shortName.rfind(prefix, 0) == 0) shortName.erase(0, std::string(prefix).size());
        }
        names += (names.empty() ? "" : " ") + shortName;
    }
    return names;
}

std::string Describe(const vorntest::Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
           std::to_string(g.y);
}

class DesktopScenario : public vorntest::ProgramSession, public ::testing::WithParamInterface<Desktop> {
protected:
    void Note(const std::string& what) { std::cout << "[ desktop  ] " << GetParam().name << ": " << what << std::endl; }

    void RequestClose(Window window) { vorntest::AskWindowManagerToClose(display_, window); }

    // The window has the focus already: the key goes to it (xdotool's activation, which
    // carries no time, would make metacity complain of the test instead).
    bool EscapeEndsFocusedProgram() {
        vorntest::KeyDown(display_, "Escape");
        const bool ended = vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(10000));
        vorntest::KeyUp(display_, "Escape");
        XSync(display_, False);
        return ended && program_->WaitForExit(Milliseconds(1000)) == std::optional<int>(0);
    }

    Window ActiveWindow() {
        const std::string active = vorntest::WindowProperty(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : static_cast<Window>(std::stoul(active));
    }

    bool TakesTheFocus(Window window) {
        return vorntest::WaitUntil(
            [&] { return vorntest::FocusedWindow(display_) == window && ActiveWindow() == window; },
            Milliseconds(5000));
    }

    // The start-up question, focused by the window manager with no help; asked to
    // close, it stays up: a Yes/No box cannot be closed.
    Window QuestionBox() {
        const Window box = WaitForBox("Start FullScreen");
        if (box == 0) return 0;
        EXPECT_TRUE(TakesTheFocus(box)) << "focus on " << vorntest::FocusedWindow(display_);
        RequestClose(box);
        std::this_thread::sleep_for(settle);
        EXPECT_TRUE(program_->Running()) << program_->Stderr();
        EXPECT_TRUE(vorntest::IsWindowViewable(display_, box));
        Note("box " + Describe(vorntest::WindowGeometry(display_, box)) + ", frame " +
             Describe(vorntest::WindowGeometry(display_, vorntest::TopLevelOf(display_, box))) + ", allowed: " +
             AtomNames(display_, vorntest::WindowProperty(display_, box, "_NET_WM_ALLOWED_ACTIONS")));
        return box;
    }

    // No: the window, 1024 x 768 where the window manager lets it be that size (a tiling
    // one gives it the whole output), dark red and focused.
    Window AnswerNo() {
        vorntest::PressKey(display_, "n");
        const Window window = WaitForNewWindow(0);
        if (window == 0) {
            ADD_FAILURE() << "no window after No; " << program_->Stderr();
            return 0;
        }
        EXPECT_TRUE(TakesTheFocus(window)) << "focus on " << vorntest::FocusedWindow(display_);
        const bool tiled = GetParam().windowManager == WindowManagerKind::I3;
        const Window frame = vorntest::TopLevelOf(display_, window);
        if (tiled) {
            const screen_reading::Screen screen = screen_reading::Read(display_);
            EXPECT_TRUE(vorntest::WaitUntil(
                [&] {
                    const vorntest::Geometry g = vorntest::WindowGeometry(display_, frame);
                    return g.x == 0 && g.y == 0 && g.width == screen.width && g.height == screen.height;
                },
                Milliseconds(5000)))
                << "tiled frame " << Describe(vorntest::WindowGeometry(display_, frame));
        } else {
            EXPECT_TRUE(SizeBecomes(window, 1024, 768)) << Describe(vorntest::WindowGeometry(display_, window));
        }
        const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, window);
        EXPECT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(window, geometry.width, geometry.height); },
                                        Milliseconds(5000)));
        vorntest::SaveScreenshot(display_, 0,
                                 vorntest::ArtifactDirectory() + "/desktop-" + GetParam().name + "-window.png");
        Note("window " + Describe(geometry) + ", frame " + Describe(vorntest::WindowGeometry(display_, frame)) +
             ", extents " + vorntest::WindowProperty(display_, window, "_NET_FRAME_EXTENTS") + ", state: " +
             AtomNames(display_, vorntest::WindowProperty(display_, window, "_NET_WM_STATE")));
        return window;
    }

    int FullScreenEntries(Window window) {
        const std::string wanted = std::to_string(XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False));
        int count = 0;
        std::stringstream list(vorntest::WindowProperty(display_, window, "_NET_WM_STATE"));
        for (std::string atom; std::getline(list, atom, ',');) count += atom == wanted ? 1 : 0;
        return count;
    }

    // Yes: the screen switched to 1024 x 768 and one window covering it, fullscreen in
    // the window manager's eyes (the state listed once), dark red and focused.
    Window AnswerYes() {
        vorntest::PressKey(display_, "y");
        EXPECT_TRUE(ScreenBecomes("1024x768")) << "screen is " << ScreenSize() << "; " << program_->Stderr();
        const Window window = WaitForNewWindow(0);
        if (window == 0) {
            ADD_FAILURE() << "no window after Yes; " << program_->Stderr();
            return 0;
        }
        EXPECT_TRUE(TakesTheFocus(window));
        EXPECT_TRUE(vorntest::WaitUntil(
            [&] {
                const vorntest::Geometry g = vorntest::WindowGeometry(display_, window);
                return g.x == 0 && g.y == 0 && g.width == 1024 && g.height == 768 && FullScreenEntries(window) > 0;
            },
            Milliseconds(5000)))
            << Describe(vorntest::WindowGeometry(display_, window));
        std::this_thread::sleep_for(settle);
        EXPECT_EQ(FullScreenEntries(window), 1)
            << AtomNames(display_, vorntest::WindowProperty(display_, window, "_NET_WM_STATE"));
        EXPECT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(window, 1024, 768); }, Milliseconds(5000)));
        vorntest::SaveScreenshot(display_, 0,
                                 vorntest::ArtifactDirectory() + "/desktop-" + GetParam().name + "-fullscreen.png");
        Note("fullscreen " + Describe(vorntest::WindowGeometry(display_, window)) + ", frame " +
             Describe(vorntest::WindowGeometry(display_, vorntest::TopLevelOf(display_, window))) + ", state: " +
             AtomNames(display_, vorntest::WindowProperty(display_, window, "_NET_WM_STATE")));
        return window;
    }
};

TEST_P(DesktopScenario, BoxWindowEscapeCloseAndFullScreen) {
    StartServer(GetParam().server, GetParam().windowManager);
    if (IsSkipped() || HasFatalFailure()) return;
    const bool canSwitch = GetParam().server == ServerKind::XorgDummy;

    StartProgram();
    ASSERT_NE(QuestionBox(), 0u);
    if (canSwitch) {
        const Window fullScreen = AnswerYes();
        ASSERT_NE(fullScreen, 0u);
        EXPECT_TRUE(EscapeEndsFocusedProgram()) << program_->Stderr();
        EXPECT_TRUE(ScreenBecomes("1920x1080")) << "the screen stayed at " << ScreenSize();
    } else {
        const Window window = AnswerNo();
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(EscapeEndsFocusedProgram()) << program_->Stderr();

        StartProgram();
        ASSERT_NE(QuestionBox(), 0u);
        const Window again = AnswerNo();
        ASSERT_NE(again, 0u);
        RequestClose(again);
        EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
    }
    // metacity and mutter say so when an activation request carries no time.
    EXPECT_EQ(server_->WindowManagerLog().find("Buggy client"), std::string::npos) << server_->WindowManagerLog();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopScenario, ::testing::ValuesIn(desktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
