// The message box on private X servers, with and without a window manager: how it
// looks, where it sits, and the answers keys, clicks and close requests give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/message_box/box_probe.h"
#include "harness/x_session.h"
#include "tests/support/case_name.h"

namespace {

using vorntest::ChildProcess;
using vorntest::Milliseconds;
using vorntest::XServer;

const Milliseconds appearTimeout(10000);
const Milliseconds exitTimeout(5000);

const char* questionText = "Would You Like To Run In FullScreen Mode?";
const char* questionCaption = "Start FullScreen";

// One server with openbox and one without, started on first use and kept for every test.
class Servers : public ::testing::Environment {
public:
    static XServer* Get(bool withWindowManager) {
        std::unique_ptr<XServer>& server = servers_[withWindowManager];
        if (!server) {
            std::string why;
            server = XServer::Start(vorntest::ServerKind::Xvfb, &why);
            if (!server) return nullptr;
            if (withWindowManager && !server->StartWindowManager()) server.reset();
        }
        return server.get();
    }
    void TearDown() override { servers_.clear(); }

private:
    static std::map<bool, std::unique_ptr<XServer>> servers_;
};
std::map<bool, std::unique_ptr<XServer>> Servers::servers_;
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Servers);

// Boxes shown by a child process on one of the shared servers.
class BoxSession : public ::testing::Test {
protected:
    void UseServer(bool withWindowManager) {
        server_ = Servers::Get(withWindowManager);
        if (server_ == nullptr) GTEST_SKIP() << "no X server could be started here";
        display_ = server_->Connection();
    }

    std::unique_ptr<ChildProcess> Show(const std::string& text, const std::string& caption, const std::string& flags,
                                       std::vector<std::string> options = {}) {
        std::vector<std::string> argv{SHOW_MESSAGE_BOX};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {text, caption, flags});
        return ChildProcess::Start(argv, {server_->DisplayEnv()}, true);
    }

    // Shows a box and waits until it is up and has the keyboard focus.
    Window ShowAndWait(std::unique_ptr<ChildProcess>& child, const std::string& text, const std::string& caption,
                       const std::string& flags, std::vector<std::string> options = {}) {
        child = Show(text, caption, flags, std::move(options));
        return child ? boxprobe::WaitForFocusedWindow(display_, caption, appearTimeout) : 0;
    }

    XServer* server_ = nullptr;
    Display* display_ = nullptr;
};

class MessageBoxOnScreen : public BoxSession, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { UseServer(GetParam()); }
    std::string Suffix() const { return GetParam() ? "-openbox" : ""; }
};

std::string ParamName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; }

// ---------------------------------------------------------------------------
// Looks
// ---------------------------------------------------------------------------
struct LookCase {
    const char* artefact;
    const char* text;
    const char* caption;
    const char* flags;
    boxprobe::IconColour icon;
    size_t buttons;
};

TEST_P(MessageBoxOnScreen, ShowsTitleTextIconAndButtonsCentred) {
    using boxprobe::IconColour;
    const LookCase cases[] = {
        {"question", questionText, questionCaption, "0x24", IconColour::Blue, 2},
        {"refusal", "This FullScreen Mode Is Not Supported. Use Windowed Mode Instead?", "Vorn GL", "0x34",
         IconColour::Yellow, 2},
        {"error", "Cant't create a GL device context.", "Error", "0x30", IconColour::Yellow, 1},
        {"close", "Program Will Now Close.", "Error", "0x10", IconColour::Red, 1},
        {"shutdown", "Release of DC and RC failed.", " Shutdown Error", "0x10", IconColour::Red, 1},
        {"unregister", "Could Not Unregister Class.", "SHUTDOWN ERROR", "0x40", IconColour::Blue, 1},
        {"plain", "No icon at all.", "Plain", "0x0", IconColour::NoIcon, 1},
    };
    int screenWidth = 0, screenHeight = 0;
    boxprobe::ScreenSize(display_, &screenWidth, &screenHeight);
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.artefact);
        std::unique_ptr<ChildProcess> child;
        const Window box = ShowAndWait(child, c.text, c.caption, c.flags);
        ASSERT_NE(box, 0u);
        EXPECT_EQ(vorntest::WindowProperty(display_, box, "_NET_WM_NAME"), c.caption);
        EXPECT_EQ(vorntest::WindowProperty(display_, box, "WM_NAME"), c.caption);

        // What the user sees as the box is the frame round it, where there is one.
        const vorntest::Geometry seen = vorntest::WindowGeometry(display_, boxprobe::TopLevelOf(display_, box));
        EXPECT_NEAR(seen.x + seen.width / 2, screenWidth / 2, 1);
        EXPECT_NEAR(seen.y + seen.height / 2, screenHeight / 2, 1);

        const boxprobe::BoxPicture picture = boxprobe::Look(display_, box);
        EXPECT_GT(picture.barTop, 0) << "a button strip";
        EXPECT_EQ(picture.buttons.size(), c.buttons);
        EXPECT_GT(picture.darkTextPixels, 150) << "text drawn beside the icon";
        EXPECT_GT(picture.greyTextPixels, 20) << "anti-aliased text";
        EXPECT_EQ(picture.icon, c.icon) << boxprobe::Name(picture.icon);

        const Window shot = GetParam() ? boxprobe::TopLevelOf(display_, box) : box;
        EXPECT_TRUE(vorntest::SaveScreenshot(
            display_, shot, vorntest::ArtifactDirectory() + "/message-box-" + c.artefact + Suffix() + ".png"));
        vorntest::PressKey(display_, "Return");
        EXPECT_EQ(child->WaitForExit(exitTimeout), c.buttons == 2 ? 6 : 1);
    }
}

TEST_P(MessageBoxOnScreen, IsAFixedSizeDialogKeptAbove) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(box, 0u);
    const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, box);
    const std::string dialog = boxprobe::AtomNumber(display_, "_NET_WM_WINDOW_TYPE_DIALOG");
    const std::string above = boxprobe::AtomNumber(display_, "_NET_WM_STATE_ABOVE");
    EXPECT_EQ(vorntest::WindowProperty(display_, box, "_NET_WM_WINDOW_TYPE"), dialog);
    EXPECT_NE(vorntest::WindowProperty(display_, box, "_NET_WM_STATE").find(above), std::string::npos);
    EXPECT_EQ(vorntest::WindowProperty(display_, box, "WM_TRANSIENT_FOR"), "") << "the box has no owner";
    // WM_NORMAL_HINTS: flags, x, y, width, height, min width, min height, max width, max height...
    std::vector<long> hints;
    std::stringstream fields(vorntest::WindowProperty(display_, box, "WM_NORMAL_HINTS"));
    for (std::string field; std::getline(fields, field, ',');) hints.push_back(std::stol(field));
    ASSERT_GE(hints.size(), 9u);
    EXPECT_EQ(hints[5], geometry.width);
    EXPECT_EQ(hints[7], geometry.width);
    EXPECT_EQ(hints[6], geometry.height);
    EXPECT_EQ(hints[8], geometry.height);
    vorntest::PressKey(display_, "n");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 7);
}

// What a window manager reads of the actions a box allows: moving always, closing only
// where Win32 lets the box be dismissed; never resizing, minimising or maximising.
// Every box keeps WM_DELETE_WINDOW: window managers that do not read the Motif hints
// (openbox, i3) still offer a close, and without the protocol they carry it out by
// killing the program's connection (XKillClient); with it, a Yes/No box just ignores it.
TEST_P(MessageBoxOnScreen, HintsSayWhichActionsTheBoxAllows) {
    constexpr long functionsAndDecorations = 1 | 2;
    constexpr long move = 4, close = 32;
    constexpr long borderTitleAndMenu = 2 | 8 | 16;
    struct HintCase {
        const char* flags;
        long functions;
        const char* answerKey;
        int answer;
    };
    const HintCase cases[] = {
        {"0x24", move, "y", 6},  // the start-up question
        {"0x34", move, "n", 7},  // the refusal of a mode
        {"0x30", move | close, "Return", 1},
        {"0x40", move | close, "Return", 1},
    };
    const std::string protocols = boxprobe::AtomNumber(display_, "WM_DELETE_WINDOW") + "," +
                                  boxprobe::AtomNumber(display_, "_NET_WM_PING");
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.flags);
        std::unique_ptr<ChildProcess> child;
        const Window box = ShowAndWait(child, "Which actions?", "Hints", c.flags);
        ASSERT_NE(box, 0u);
        EXPECT_EQ(vorntest::WindowProperty(display_, box, "_MOTIF_WM_HINTS"),
                  std::to_string(functionsAndDecorations) + "," + std::to_string(c.functions) + "," +
                      std::to_string(borderTitleAndMenu) + ",0,0");
        EXPECT_EQ(vorntest::WindowProperty(display_, box, "WM_PROTOCOLS"), protocols);
        EXPECT_EQ(vorntest::WindowProperty(display_, box, "_NET_WM_WINDOW_TYPE"),
                  boxprobe::AtomNumber(display_, "_NET_WM_WINDOW_TYPE_DIALOG"));
        vorntest::PressKey(display_, c.answerKey);
        EXPECT_EQ(child->WaitForExit(exitTimeout), c.answer);
    }
}

TEST_P(MessageBoxOnScreen, TitleKeepsCharactersBeyondAscii) {
    const std::string caption = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";  // Grüße € and an emoji
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, "Text with \xC3\xA9 and \xE6\x97\xA5\xE6\x9C\xAC.", caption, "0x40");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(vorntest::WindowProperty(display_, box, "_NET_WM_NAME"), caption);
    EXPECT_GT(boxprobe::Look(display_, box).darkTextPixels, 100);
    vorntest::PressKey(display_, "Escape");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 1);
}

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------
struct KeysCase {
    const char* name;
    const char* flags;
    std::vector<std::string> keys;  // a leading "+" means with Shift
    int answer;
};

TEST_P(MessageBoxOnScreen, KeysGiveWin32Answers) {
    const KeysCase cases[] = {
        {"y", "0x24", {"y"}, 6},
        {"n", "0x24", {"n"}, 7},
        {"Return on the first button", "0x24", {"Return"}, 6},
        {"Tab then Return", "0x24", {"Tab", "Return"}, 7},
        {"Shift+Tab then space", "0x24", {"+Tab", "space"}, 7},
        {"Right then Return", "0x24", {"Right", "Return"}, 7},
        {"Escape on an OK box", "0x10", {"Escape"}, 1},
        {"space on an OK box", "0x40", {"space"}, 1},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChildProcess> child;
        ASSERT_NE(ShowAndWait(child, "Pick one.", questionCaption, c.flags), 0u);
        for (const std::string& key : c.keys) {
            if (key[0] == '+') {
                boxprobe::KeyWithShift(display_, key.substr(1));
            } else {
                vorntest::PressKey(display_, key);
            }
        }
        EXPECT_EQ(child->WaitForExit(exitTimeout), c.answer);
    }
}

TEST_P(MessageBoxOnScreen, ClicksNeedPressAndReleaseOnOneButton) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(box, 0u);
    const boxprobe::BoxPicture picture = boxprobe::Look(display_, box);
    ASSERT_EQ(picture.buttons.size(), 2u);
    auto centre = [](const boxprobe::ButtonSpan& span) { return (span.left + span.right) / 2; };
    const int y = picture.buttons[0].y;

    // Pressed on Yes, released on No: no answer.
    boxprobe::MovePointer(display_, box, centre(picture.buttons[0]), y);
    boxprobe::PointerButton(display_, true);
    boxprobe::MovePointer(display_, box, centre(picture.buttons[1]), y);
    boxprobe::PointerButton(display_, false);
    // A click on the text does nothing either.
    boxprobe::Click(display_, box, picture.width / 2, 10);
    std::this_thread::sleep_for(Milliseconds(300));
    EXPECT_TRUE(child->Running());

    boxprobe::Click(display_, box, centre(picture.buttons[1]), y);
    EXPECT_EQ(child->WaitForExit(exitTimeout), 7);

    const Window second = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(second, 0u);
    boxprobe::Click(display_, second, centre(picture.buttons[0]), y);
    EXPECT_EQ(child->WaitForExit(exitTimeout), 6);
}

TEST_P(MessageBoxOnScreen, KeyHeldFromBeforeTheBoxIsNoAnswer) {
    vorntest::KeyDown(display_, "y");  // auto-repeats while the box comes up
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    std::this_thread::sleep_for(Milliseconds(800));
    const bool stillUp = child && child->Running();
    vorntest::KeyUp(display_, "y");
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(stillUp);
    vorntest::PressKey(display_, "n");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 7);
}

// A key held when the box came up and let go while another window had the focus
// sent its release elsewhere; pressed again in the box, it is an answer.
TEST_P(MessageBoxOnScreen, KeyLetGoElsewhereAnswersWhenPressedAgain) {
    const Window elsewhere = boxprobe::OpenFullScreenWindow(display_, 0x000080);
    vorntest::KeyDown(display_, "y");
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(box, 0u);
    boxprobe::GiveFocus(display_, elsewhere);
    vorntest::KeyUp(display_, "y");
    boxprobe::GiveFocus(display_, box);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return boxprobe::FocusedWindow(display_) == box; }, appearTimeout));
    vorntest::PressKey(display_, "y");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 6);
    boxprobe::CloseWindow(display_, elsewhere);
}

// ---------------------------------------------------------------------------
// Stacking, the modal loop, resources
// ---------------------------------------------------------------------------
TEST_P(MessageBoxOnScreen, SitsAboveAFullScreenWindow) {
    const unsigned long green = 0x00C000;
    const Window fullScreen = boxprobe::OpenFullScreenWindow(display_, green);
    std::this_thread::sleep_for(Milliseconds(200));
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(boxprobe::StackedAbove(display_, box, fullScreen));
    const boxprobe::BoxPicture picture = boxprobe::Look(display_, box);
    EXPECT_EQ(picture.buttons.size(), 2u) << "the box is what the screen shows there";
    EXPECT_EQ(picture.icon, boxprobe::IconColour::Blue);
    EXPECT_TRUE(vorntest::SaveScreenshot(
        display_, 0, vorntest::ArtifactDirectory() + "/message-box-above-fullscreen" + Suffix() + ".png"));
    vorntest::PressKey(display_, "n");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 7);
    boxprobe::CloseWindow(display_, fullScreen);
}

TEST_P(MessageBoxOnScreen, ProgramWindowKeepsGettingMessagesWhileTheBoxIsUp) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24", {"--window"});
    ASSERT_NE(box, 0u);
    const Window programWindow = vorntest::FindWindowByTitle(display_, "Box Test Window");
    ASSERT_NE(programWindow, 0u);
    boxprobe::ResizeWindow(display_, programWindow, 300, 200);
    EXPECT_TRUE(vorntest::WaitUntil([&] { return child->Stderr().find("WM_SIZE 300 200") != std::string::npos; },
                                    Milliseconds(5000)))
        << child->Stderr();
    EXPECT_TRUE(child->Running());
    vorntest::PressKey(display_, "n");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 7);
}

TEST_P(MessageBoxOnScreen, HundredBoxesLeaveNoResourceBehind) {
    constexpr int boxes = 100;
    auto child = Show("Again and again.", "Repeated", "0x40", {"--repeat", std::to_string(boxes)});
    ASSERT_TRUE(child);
    for (int i = 0; i < boxes; ++i) {
        ASSERT_NE(boxprobe::WaitForFocusedWindow(display_, "Repeated", appearTimeout), 0u) << "box " << i;
        vorntest::PressKey(display_, "Return");
        const std::string answered = "answer 1";
        ASSERT_TRUE(vorntest::WaitUntil(
            [&] {
                const std::string text = child->Stderr();
                size_t count = 0;
                for (size_t at = text.find(answered); at != std::string::npos; at = text.find(answered, at + 1)) ++count;
                return count == static_cast<size_t>(i + 1);
            },
            exitTimeout))
            << "box " << i;
    }
    EXPECT_EQ(child->WaitForExit(exitTimeout), 1);
    std::vector<long> counts;
    const std::string text = child->Stderr();
    const std::string label = "resources ";
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        counts.push_back(std::stol(text.substr(at + label.size())));
    }
    ASSERT_EQ(counts.size(), static_cast<size_t>(boxes));
    EXPECT_GT(counts.front(), 0);
    // GLX is made ready once, by the first box that waits long enough for it (an
    // answer typed the moment a box is mapped may come first): one rise, then flat.
    int rises = 0;
    for (size_t i = 1; i < counts.size(); ++i) {
        EXPECT_GE(counts[i], counts[i - 1]) << "box " << i;
        if (counts[i] > counts[i - 1]) ++rises;
    }
    EXPECT_LE(rises, 1) << "resources rose after more than one box";
    EXPECT_EQ(counts.back(), counts[counts.size() / 2]) << "resources half-way and after the last box";
}

TEST_P(MessageBoxOnScreen, CoreFontStandsInWhenFontconfigHasNoFont) {
    char directory[] = "/tmp/vorngl-no-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string config = std::string(directory) + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << directory
                          << "</cachedir></fontconfig>\n";
    std::vector<std::string> argv{SHOW_MESSAGE_BOX, "Drawn with the core font.", "Fallback", "0x30"};
    auto child = ChildProcess::Start(argv, {server_->DisplayEnv(), "FONTCONFIG_FILE=" + config}, true);
    ASSERT_TRUE(child);
    const Window box = boxprobe::WaitForFocusedWindow(display_, "Fallback", appearTimeout);
    ASSERT_NE(box, 0u);
    const boxprobe::BoxPicture picture = boxprobe::Look(display_, box);
    EXPECT_GT(picture.darkTextPixels, 100);
    EXPECT_LT(picture.greyTextPixels, picture.darkTextPixels / 10) << "the core font is not anti-aliased";
    EXPECT_EQ(picture.buttons.size(), 1u);
    EXPECT_TRUE(vorntest::SaveScreenshot(display_, box,
                                         vorntest::ArtifactDirectory() + "/message-box-core-font" + Suffix() + ".png"));
    vorntest::PressKey(display_, "Return");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 1);
    std::filesystem::remove_all(directory);
}

// ---------------------------------------------------------------------------
// Another client takes the box away
// ---------------------------------------------------------------------------
TEST_P(MessageBoxOnScreen, DestroyedByAnotherClientAnswersZero) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24", {"--window"});
    ASSERT_NE(box, 0u);
    boxprobe::CloseWindow(display_, box);
    EXPECT_EQ(child->WaitForExit(Milliseconds(2000)), 0) << child->Stderr();
    EXPECT_NE(child->Stderr().find("answer 0"), std::string::npos) << child->Stderr();
}

// Unmapped by another client the box would wait for an answer nobody can give: it
// comes back, above the rest, and answers.
TEST_P(MessageBoxOnScreen, UnmappedByAnotherClientComesBackAndAnswers) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(box, 0u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(boxprobe::UnmapAndSeeMappedAgain(display_, box, Milliseconds(3000)));
        EXPECT_TRUE(vorntest::WaitUntil(
            [&] { return vorntest::IsWindowViewable(display_, box) && boxprobe::FocusedWindow(display_) == box; },
            Milliseconds(3000)))
            << "viewable and focused again";
    }
    const std::string above = boxprobe::AtomNumber(display_, "_NET_WM_STATE_ABOVE");
    EXPECT_NE(vorntest::WindowProperty(display_, box, "_NET_WM_STATE").find(above), std::string::npos);
    EXPECT_EQ(boxprobe::Look(display_, box).buttons.size(), 2u) << "the box is drawn again";
    vorntest::PressKey(display_, "n");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 7);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, MessageBoxOnScreen, ::testing::Bool(), ParamName);

// ---------------------------------------------------------------------------
// Closing a box: Escape, the close request a client sends, and openbox's Alt+F4 and
// close (its close button, a taskbar's close). A Yes/No box has no Cancel: Escape
// leaves it up, as Win32 does. Its hints offer no close, as Win32 greys it, but
// openbox closes it all the same: a close that comes answers its safe choice, No,
// as no close the user can press may do nothing. An OK box takes the close for OK.
// ---------------------------------------------------------------------------
enum class Closing { Escape, DeleteWindow, AltF4, WindowManagersClose };

struct CloseCase {
    const char* name;
    bool windowManager;
    std::vector<Closing> onAYesNoBox;  // tried one after the other
    Closing onAnOkBox;
    const char* answerKey;  // what then answers the Yes/No box, if it stays up; null: the closes answer No
    int answer;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class MessageBoxClosedTest : public BoxSession, public ::testing::WithParamInterface<CloseCase> {
protected:
    void SetUp() override { UseServer(GetParam().windowManager); }

    void Close(Closing closing, Window box) {
        switch (closing) {
        case Closing::Escape:
            vorntest::PressKey(display_, "Escape");
            break;
        case Closing::DeleteWindow:
            boxprobe::SendDeleteWindow(display_, box);
            break;
        case Closing::AltF4:
            vorntest::KeyDown(display_, "Alt_L");
            vorntest::PressKey(display_, "F4");
            vorntest::KeyUp(display_, "Alt_L");
            break;
        case Closing::WindowManagersClose:
            vorntest::AskWindowManagerToClose(display_, box);
            break;
        }
    }
};

TEST_P(MessageBoxClosedTest, AYesNoBoxTakesOnlyACloseThatComesAnywayAsNo) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(box, 0u);
    for (const Closing closing : GetParam().onAYesNoBox) Close(closing, box);
    if (GetParam().answerKey == nullptr) {
        EXPECT_EQ(child->WaitForExit(exitTimeout), GetParam().answer) << child->Stderr();
        return;
    }
    std::this_thread::sleep_for(Milliseconds(400));
    EXPECT_TRUE(child->Running()) << child->Stderr();
    EXPECT_TRUE(vorntest::IsWindowViewable(display_, box));
    vorntest::PressKey(display_, GetParam().answerKey);
    EXPECT_EQ(child->WaitForExit(exitTimeout), GetParam().answer);
}

TEST_P(MessageBoxClosedTest, AnOkBoxIsAnsweredOk) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, "Window creation error.", "Error", "0x30");
    ASSERT_NE(box, 0u);
    Close(GetParam().onAnOkBox, box);
    EXPECT_EQ(child->WaitForExit(exitTimeout), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, MessageBoxClosedTest,
    ::testing::Values(
        CloseCase{"NoWindowManagerEscape", false, {Closing::Escape}, Closing::Escape, "y", 6},
        CloseCase{"NoWindowManagerDeleteWindow", false, {Closing::DeleteWindow}, Closing::DeleteWindow, nullptr, 7},
        CloseCase{"OpenboxEscape", true, {Closing::Escape}, Closing::Escape, "y", 6},
        CloseCase{"OpenboxDeleteWindow", true, {Closing::DeleteWindow}, Closing::DeleteWindow, nullptr, 7},
        CloseCase{"OpenboxsAltF4", true, {Closing::AltF4}, Closing::AltF4, nullptr, 7},
        CloseCase{"OpenboxsOwnClose", true, {Closing::WindowManagersClose}, Closing::WindowManagersClose, nullptr, 7}),
    vorntest::CaseName());

// ---------------------------------------------------------------------------
// A scaled desktop: Xft.dpi in the server's resources, as a desktop set to 200 %
// writes it, or GDK_SCALE in the program's environment
// ---------------------------------------------------------------------------
struct ScaleCase {
    const char* name;
    const char* xftDpi;    // null: no resources
    const char* gdkScale;  // null: not set
    double scale;
};

class MessageBoxOnScaledDesktop : public BoxSession {
protected:
    void SetUp() override { UseServer(false); }
    void TearDown() override {
        if (display_ != nullptr) boxprobe::SetServerResources(display_, "");
    }

    // The question box on a desktop of this scale, seen and saved as a screenshot.
    boxprobe::BoxPicture QuestionAt(const ScaleCase& c) {
        boxprobe::SetServerResources(display_, c.xftDpi != nullptr ? std::string("Xft.dpi:\t") + c.xftDpi + "\n" : "");
        const std::string gdkScale = c.gdkScale != nullptr ? std::string("GDK_SCALE=") + c.gdkScale : "GDK_SCALE";
        auto child = ChildProcess::Start({SHOW_MESSAGE_BOX, questionText, questionCaption, "0x24"},
                                         {server_->DisplayEnv(), gdkScale}, true);
        boxprobe::BoxPicture picture;
        if (!child) return picture;
        const Window box = boxprobe::WaitForFocusedWindow(display_, questionCaption, appearTimeout);
        EXPECT_NE(box, 0u);
        if (box == 0) return picture;
        picture = boxprobe::Look(display_, box);
        EXPECT_TRUE(vorntest::SaveScreenshot(
            display_, box, vorntest::ArtifactDirectory() + "/message-box-scale-" + c.name + ".png"));
        vorntest::PressKey(display_, "n");
        EXPECT_EQ(child->WaitForExit(exitTimeout), 7);
        return picture;
    }
};

// Measured against the box at 96 dpi, each length follows the scale, and the box is
// drawn at its size: text at the larger size with edges as fine as at 96 dpi, the
// icon's edge one or two shades wide, the buttons' borders whole pixels of their colour.
TEST_F(MessageBoxOnScaledDesktop, FontsIconSpacingAndButtonsFollowTheScaleDrawnSharp) {
    const ScaleCase unscaled{"96dpi", "96", nullptr, 1};
    const ScaleCase cases[] = {
        {"no-resources", nullptr, nullptr, 1},  // the screen's own 100 dpi (Xvfb's millimetres) is no scale
        {"192dpi", "192", nullptr, 2},
        {"144dpi", "144", nullptr, 1.5},
        {"gdk-scale-2", nullptr, "2", 2},
        {"gdk-scale-1-over-192dpi", "192", "1", 1},  // GDK_SCALE says the scale; Xft.dpi is not multiplied in
    };
    const boxprobe::BoxPicture base = QuestionAt(unscaled);
    ASSERT_EQ(base.buttons.size(), 2u);
    ASSERT_GT(base.textHeight, 5);
    EXPECT_EQ(base.buttons[0].borderWidth, 2) << "the focused button";
    EXPECT_EQ(base.buttons[1].borderWidth, 1);
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double s = c.scale;
        const boxprobe::BoxPicture picture = QuestionAt(c);
        ASSERT_EQ(picture.buttons.size(), 2u);
        // Text is measured and wrapped by the font, so lengths round a little.
        EXPECT_NEAR(picture.width, s * base.width, 0.05 * s * base.width);
        EXPECT_NEAR(picture.height, s * base.height, 0.05 * s * base.height);
        EXPECT_NEAR(picture.textHeight, s * base.textHeight, 1.5 * s);
        EXPECT_NEAR(picture.iconWidth, s * base.iconWidth, 2 * s);
        EXPECT_NEAR(picture.iconHeight, s * base.iconHeight, 2 * s);
        EXPECT_LE(picture.iconEdgePixels, 2);
        EXPECT_LT(picture.strokeEdgePixels, 1.4 * base.strokeEdgePixels) << "not stretched text";
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "Yes, focused" : "No");
            const boxprobe::ButtonSpan& button = picture.buttons[i];
            EXPECT_NEAR(button.right - button.left, s * (base.buttons[i].right - base.buttons[i].left), 2 * s);
            EXPECT_NEAR(button.height, s * base.buttons[i].height, s);
            EXPECT_EQ(button.borderWidth, std::lround(s * base.buttons[i].borderWidth));
            EXPECT_TRUE(button.sharpBorder);
        }
    }
}

// The lines "control X87 SSE" the box program wrote, in order.
std::vector<std::string> ControlLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("control ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The box loads the GL driver while it waits for its answer; a driver that changes
// the floating-point control word as it loads leaves the program's as it was.
TEST_F(BoxSession, DriverLoadedWhileTheBoxWaitsLeavesTheFloatingPointControl) {
    UseServer(false);
    std::vector<std::string> argv{SHOW_MESSAGE_BOX_CHANGING_CONTROL, "--report-control", questionText,
                                  questionCaption, "0x24"};
    auto child = ChildProcess::Start(argv, {server_->DisplayEnv()}, true);
    ASSERT_TRUE(child);
    ASSERT_NE(boxprobe::WaitForFocusedWindow(display_, questionCaption, appearTimeout), 0u);
    // The box prepares GL once it is mapped; the driver says when it has loaded.
    ASSERT_TRUE(vorntest::WaitUntil(
        [&] { return child->Stderr().find("driver changed the control word") != std::string::npos; }, appearTimeout))
        << child->Stderr();
    vorntest::PressKey(display_, "n");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 7);
    const std::vector<std::string> control = ControlLines(child->Stderr());
    ASSERT_EQ(control.size(), 2u) << child->Stderr();
    EXPECT_EQ(control[1], control[0]) << "before the box, then after its answer";
}

// ---------------------------------------------------------------------------
// What a user can do to a box through openbox, which reads no Motif hints and so
// draws minimise, maximise and close buttons on every box
// ---------------------------------------------------------------------------
class MessageBoxUnderOpenbox : public BoxSession {
protected:
    void SetUp() override { UseServer(true); }
};

// Openbox lets the box be minimised (Win32's box has no such button): the program
// goes on waiting, and the box restored still answers. It does not let it be maximised.
TEST_F(MessageBoxUnderOpenbox, MinimisedBoxComesBackAndMaximiseChangesNothing) {
    std::unique_ptr<ChildProcess> child;
    const Window box = ShowAndWait(child, questionText, questionCaption, "0x24");
    ASSERT_NE(box, 0u);
    const vorntest::Geometry before = vorntest::WindowGeometry(display_, box);
    server_->Run("wmctrl -i -r " + std::to_string(box) + " -b add,maximized_vert,maximized_horz");
    std::this_thread::sleep_for(Milliseconds(400));
    const vorntest::Geometry after = vorntest::WindowGeometry(display_, box);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);

    // xdotool's --sync ends once the window is marked iconic, a moment before openbox unmaps it.
    server_->Run("xdotool windowminimize " + std::to_string(box));
    EXPECT_TRUE(vorntest::WaitUntil([&] { return !vorntest::IsWindowViewable(display_, box); }, appearTimeout));
    // A box unmapped by another client comes back; one the user minimised stays so.
    std::this_thread::sleep_for(Milliseconds(1500));
    EXPECT_FALSE(vorntest::IsWindowViewable(display_, box));
    EXPECT_TRUE(child->Running());
    server_->Run("xdotool windowactivate --sync " + std::to_string(box) + " >/dev/null 2>&1");
    ASSERT_TRUE(vorntest::WaitUntil([&] { return vorntest::FocusedWindow(display_) == box; }, appearTimeout));
    vorntest::PressKey(display_, "y");
    EXPECT_EQ(child->WaitForExit(exitTimeout), 6);
}

// ---------------------------------------------------------------------------
// No display
// ---------------------------------------------------------------------------
TEST(MessageBoxWithoutDisplay, WritesCaptionAndTextToStandardErrorAndAnswersZero) {
    const std::string caption = "Start FullScreen \xF0\x9F\x98\x80";
    // "DISPLAY" without a value takes the variable out of the child's environment.
    auto child = ChildProcess::Start({SHOW_MESSAGE_BOX, questionText, caption, "0x24"}, {"DISPLAY"}, true);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->WaitForExit(exitTimeout), 0);
    EXPECT_EQ(child->Stderr(), "vorngl: cannot open the X display: DISPLAY is not set.\n" + caption + ": " +
                                   questionText + "\nanswer 0\n");
}

}  // namespace
