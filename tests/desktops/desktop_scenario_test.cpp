// The program as a user meets it on a row of desktops: one scenario, run under each
// window manager on Xvfb, on Xorg with the dummy driver, whose screen can switch, and
// under XWayland on weston, which emulates the modes it lists for the program.
// The box comes up focused; No, or its close, opens the window (at its size where
// the window manager lets it have one), dark red and focused; Escape ends the program;
// a close through the window manager ends it too; where the screen can switch, Yes
// gives a fullscreen window covering the output, and Escape puts the screen back.
// Each row prints what it saw, for the notes on those desktops.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/support/case_name.h"
#include "tests/support/program_session.h"
#include "tests/support/scene_colour.h"
#include "harness/screen_reading.h"

namespace {

using vorntest::Milliseconds;
using vorntest::ServerKind;
using vorntest::WindowManagerKind;

enum class Session { XServer, Weston };

struct Desktop {
    const char* name;
    Session session;
    ServerKind server;                  // for an X server of our own
    WindowManagerKind windowManager;    // on it
};

std::ostream& operator<<(std::ostream& out, const Desktop& desktop) { return out << desktop.name; }

const Desktop desktops[] = {
    {"OpenboxOnXvfb", Session::XServer, ServerKind::Xvfb, WindowManagerKind::Openbox},
    {"Xfwm4OnXvfb", Session::XServer, ServerKind::Xvfb, WindowManagerKind::Xfwm4},
    {"I3OnXvfb", Session::XServer, ServerKind::Xvfb, WindowManagerKind::I3},
    {"MetacityOnXvfb", Session::XServer, ServerKind::Xvfb, WindowManagerKind::Metacity},
    {"MutterOnXvfb", Session::XServer, ServerKind::Xvfb, WindowManagerKind::Mutter},
    {"OpenboxOnXorg", Session::XServer, ServerKind::XorgDummy, WindowManagerKind::Openbox},
    {"Xfwm4OnXorg", Session::XServer, ServerKind::XorgDummy, WindowManagerKind::Xfwm4},
    {"I3OnXorg", Session::XServer, ServerKind::XorgDummy, WindowManagerKind::I3},
    {"MetacityOnXorg", Session::XServer, ServerKind::XorgDummy, WindowManagerKind::Metacity},
    {"MutterOnXorg", Session::XServer, ServerKind::XorgDummy, WindowManagerKind::Mutter},
    {"XwaylandOnWeston", Session::Weston, ServerKind::Xvfb, WindowManagerKind::Openbox},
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

    bool OnWeston() const { return GetParam().session == Session::Weston; }

    // A user's close: weston's window manager takes no request for one from other
    // clients (its frame's close button sends WM_DELETE_WINDOW), so the test sends
    // what it would; other window managers are asked as a taskbar asks.
    void RequestClose(Window window) {
        if (OnWeston()) {
            vorntest::SendDeleteWindow(display_, window);
        } else {
            vorntest::AskWindowManagerToClose(display_, window);
        }
    }

    // The window as weston shows it: XWayland's root coordinates need not be the
    // output's (weston places its windows; they were not, for a moment, in a run), so the
    // dark red is looked for on the output, along its middle row and then down the
    // middle of the red run found there.
    vorntest::Geometry DarkRedOnOutput() {
        const int width = weston_->OutputWidth(), height = weston_->OutputHeight();
        auto run = [](const std::vector<vorntest::Pixel>& line, int* start) {
            int first = -1, last = -1;
            for (int i = 0; i < static_cast<int>(line.size()); ++i) {
                if (!vorntest::IsSceneColour(line[static_cast<size_t>(i)])) continue;
                if (first < 0) first = i;
                last = i;
            }
            *start = first;
            return first < 0 ? 0 : last - first + 1;
        };
        std::vector<std::pair<int, int>> row, column;
        for (int x = 0; x < width; ++x) row.emplace_back(x, height / 2);
        vorntest::Geometry seen;
        seen.width = run(weston_->OutputPixels(row), &seen.x);
        if (seen.width == 0) return seen;
        for (int y = 0; y < height; ++y) column.emplace_back(seen.x + seen.width / 2, y);
        seen.height = run(weston_->OutputPixels(column), &seen.y);
        return seen;
    }

    // What the compositor's output shows at its corners and middle is the program's dark red.
    bool OutputAllDarkRed() {
        const int width = weston_->OutputWidth(), height = weston_->OutputHeight();
        const std::vector<vorntest::Pixel> pixels = weston_->OutputPixels(
            {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 2}});
        return pixels.size() == 5 && std::all_of(pixels.begin(), pixels.end(),
                                                   [](const vorntest::Pixel& p) { return vorntest::IsSceneColour(p); });
    }

    void Screenshot(const std::string& what) {
        const std::string path = vorntest::ArtifactDirectory() + "/desktop-" + GetParam().name + "-" + what + ".png";
        if (OnWeston()) {
            weston_->SaveOutputScreenshot(path);
        } else {
            vorntest::SaveScreenshot(display_, 0, path);
        }
    }

    // The window has the focus already: the key goes to it (xdotool's activation, which
    // carries no time, would make metacity complain of the test instead).
    bool EscapeEndsFocusedProgram() {
        vorntest::KeyDown(Keyboard(), "Escape");
        const bool ended = vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(10000));
        vorntest::KeyUp(Keyboard(), "Escape");
        XSync(Keyboard(), False);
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

    // The start-up question, focused by the window manager with no help.
    Window QuestionBox() {
        const Window box = WaitForBox("Start FullScreen");
        if (box == 0) return 0;
        EXPECT_TRUE(TakesTheFocus(box)) << "focus on " << vorntest::FocusedWindow(display_);
        Note("box " + Describe(vorntest::WindowGeometry(display_, box)) + ", frame " +
             Describe(vorntest::WindowGeometry(display_, vorntest::TopLevelOf(display_, box))) + ", allowed: " +
             AtomNames(display_, vorntest::WindowProperty(display_, box, "_NET_WM_ALLOWED_ACTIONS")));
        return box;
    }

    // No, or a close through the window manager, which answers the question's safe
    // choice: the window, 1024 x 768 where the window manager lets it be that size (a
    // tiling one gives it the whole output), dark red and focused.
    Window AnswerNo(Window closedBox = 0) {
        if (closedBox != 0) {
            RequestClose(closedBox);
        } else {
            vorntest::PressKey(Keyboard(), "n");
        }
        const Window window = WaitForNewWindow(0);
        if (window == 0) {
            ADD_FAILURE() << "no window after No; focus on " << vorntest::FocusedWindow(display_) << "; "
                          << program_->Stderr();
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
        if (OnWeston()) {
            vorntest::Geometry shown;
            EXPECT_TRUE(vorntest::WaitUntil(
                [&] {
                    shown = DarkRedOnOutput();
                    return shown.width == geometry.width && shown.height == geometry.height;
                },
                Milliseconds(5000)))
                << "weston shows " << Describe(shown);
            Note("on weston's output at " + Describe(shown));
        } else {
            EXPECT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(window, geometry.width, geometry.height); },
                                            Milliseconds(5000)));
        }
        Screenshot("window");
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
    // the window manager's eyes (the state listed once), dark red and focused. Under
    // XWayland the switch is the program's own (other clients see the output as it was)
    // and the compositor's whole output shows the window.
    Window AnswerYes() {
        vorntest::PressKey(Keyboard(), "y");
        if (!OnWeston()) {
            EXPECT_TRUE(ScreenBecomes("1024x768")) << "screen is " << ScreenSize() << "; " << program_->Stderr();
        }
        const Window window = WaitForNewWindow(0);
        if (window == 0) {
            ADD_FAILURE() << "no window after Yes; focus on " << vorntest::FocusedWindow(display_) << "; "
                          << program_->Stderr();
            return 0;
        }
        EXPECT_TRUE(TakesTheFocus(window));
        EXPECT_TRUE(vorntest::WaitUntil(
            [&] {
                const vorntest::Geometry g = vorntest::WindowGeometry(display_, window);
                const bool covers = OnWeston() || (g.x == 0 && g.y == 0 && g.width == 1024 && g.height == 768);
                return covers && FullScreenEntries(window) > 0;
            },
            Milliseconds(5000)))
            << Describe(vorntest::WindowGeometry(display_, window));
        std::this_thread::sleep_for(settle);
        EXPECT_EQ(FullScreenEntries(window), 1)
            << AtomNames(display_, vorntest::WindowProperty(display_, window, "_NET_WM_STATE"));
        EXPECT_TRUE(vorntest::WaitUntil([&] { return OnWeston() ? OutputAllDarkRed() : AllDarkRed(window, 1024, 768); },
                                        Milliseconds(5000)));
        Screenshot("fullscreen");
        Note("fullscreen " + Describe(vorntest::WindowGeometry(display_, window)) + ", frame " +
             Describe(vorntest::WindowGeometry(display_, vorntest::TopLevelOf(display_, window))) + ", state: " +
             AtomNames(display_, vorntest::WindowProperty(display_, window, "_NET_WM_STATE")));
        return window;
    }
};

TEST_P(DesktopScenario, BoxWindowEscapeCloseAndFullScreen) {
    if (OnWeston()) {
        StartWeston();
    } else {
        StartServer(GetParam().server, GetParam().windowManager);
    }
    if (IsSkipped() || HasFatalFailure()) return;
    const bool canSwitch = OnWeston() || GetParam().server == ServerKind::XorgDummy;

    StartProgram();
    ASSERT_NE(QuestionBox(), 0u);
    if (canSwitch) {
        const Window fullScreen = AnswerYes();
        ASSERT_NE(fullScreen, 0u);
        EXPECT_TRUE(EscapeEndsFocusedProgram()) << program_->Stderr();
        EXPECT_TRUE(ScreenBecomes("1920x1080")) << "the screen stayed at " << ScreenSize();
        if (OnWeston()) {
            // Then the windowed path too: weston's window manager, the only one of its kind here.
            StartProgram();
            ASSERT_NE(QuestionBox(), 0u);
            const Window window = AnswerNo();
            ASSERT_NE(window, 0u);
            RequestClose(window);
            EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
        }
    } else {
        const Window window = AnswerNo();
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(EscapeEndsFocusedProgram()) << program_->Stderr();

        StartProgram();
        const Window question = QuestionBox();
        ASSERT_NE(question, 0u);
        const Window again = AnswerNo(question);
        ASSERT_NE(again, 0u);
        RequestClose(again);
        EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
    }
    // metacity and mutter say so when an activation request carries no time.
    if (server_) {
        EXPECT_EQ(server_->WindowManagerLog().find("Buggy client"), std::string::npos) << server_->WindowManagerLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopScenario, ::testing::ValuesIn(desktops),
                         vorntest::CaseName());

}  // namespace
