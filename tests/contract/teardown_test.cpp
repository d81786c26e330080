// CloseRenderWindow: each failed release is reported and the teardown goes on; the
// handles are none afterwards; nothing is released twice; a teardown with nothing
// held still restores the display and unregisters the class.
#include <ostream>

#include "tests/contract/contract_fixture.h"
#include "tests/support/case_name.h"

namespace {

using contract::Names;

// Text and caption are compared exactly, so the leading space in the " Shutdown Error" captions
// below counts.
struct ExpectedBox {
    const char16_t* text;
    const char16_t* caption;
    UINT flags;
};

// Shared by two rows, since a failed DestroyWindow makes the class release fail as well. Its
// caption and flags differ from those of the other boxes.
const ExpectedBox unregisterBox = {u"Could Not Unregister Class.", u"SHUTDOWN ERROR", 0x40};

// One row forces a single call to fail and lists what the teardown must then do.
struct TeardownFailure {
    const char* name;
    const char* call;
    // The type is wide enough for whatever the forced call returns, be it a BOOL or an int.
    std::intptr_t failure;
    // The full teardown as the program calls it, boxes included.
    Names calls;
    std::vector<ExpectedBox> boxes;
};

// The rows follow the order of the teardown. In each, MessageBoxW stands directly after the call
// that failed, and the later releases still follow, which pins both the report and the carrying
// on. The lists hold the windowed sequence; the tests put the display calls in front for full
// screen.
const TeardownFailure teardownFailures[] = {
    {"MakeCurrent", "wglMakeCurrent", FALSE,
     {"wglMakeCurrent", "MessageBoxW", "wglDeleteContext", "ReleaseDC", "DestroyWindow", "UnregisterClassW"},
     {{u"Release of DC and RC failed.", u" Shutdown Error", 0x10}}},
    {"DeleteContext", "wglDeleteContext", FALSE,
     {"wglMakeCurrent", "wglDeleteContext", "MessageBoxW", "ReleaseDC", "DestroyWindow", "UnregisterClassW"},
     {{u"Release of Rendering Context failed.", u" Shutdown Error", 0x10}}},
    // On Win32 a CS_OWNDC window's ReleaseDC always succeeds; the row is reached by
    // forcing the result, as some other failure of the call would.
    {"ReleaseDC", "ReleaseDC", 0,
     {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "MessageBoxW", "DestroyWindow", "UnregisterClassW"},
     {{u"Release of Device Context failed.", u" Shutdown Error", 0x10}}},
    // A window that could not be destroyed keeps its class registered, so that
    // release fails too.
    {"DestroyWindow", "DestroyWindow", FALSE,
     {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow", "MessageBoxW", "UnregisterClassW",
      "MessageBoxW"},
     {{u"Could not release hWnd.", u" Shutdown Error", 0x10}, unregisterBox}},
    {"UnregisterClass", "UnregisterClassW", FALSE,
     {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow", "UnregisterClassW", "MessageBoxW"},
     {unregisterBox}},
};

struct TeardownCase {
    TeardownFailure failure;
    bool fullScreen;
};

// GoogleTest finds this by argument-dependent lookup and uses it when it describes a failing case.
void PrintTo(const TeardownCase& teardownCase, std::ostream* out) {
    *out << teardownCase.failure.name << (teardownCase.fullScreen ? " fullscreen" : " windowed");
}

// Pairs each row with both modes, so the five rows give ten cases.
std::vector<TeardownCase> AllCases() {
    std::vector<TeardownCase> cases;
    for (const TeardownFailure& failure : teardownFailures) {
        cases.push_back({failure, false});
        cases.push_back({failure, true});
    }
    return cases;
}

class TeardownFailureTest : public ContractTest, public ::testing::WithParamInterface<TeardownCase> {
protected:
    // The whole teardown runs here, so the test bodies look at its aftermath. The failure is
    // forced only once the window is open, otherwise it could break the opening instead. The marks
    // are taken after that too, so calls and boxes from the opening are not counted as the
    // teardown's.
    void SetUp() override {
        ContractTest::SetUp();
        ASSERT_TRUE(OpenRenderWindow(windowTitle, 1024, 768, 32, GetParam().fullScreen));
        scripted::SetResult(GetParam().failure.call, GetParam().failure.failure);
        mark_ = scripted::Calls().size();
        firstBox_ = scripted::MessageBoxes().size();
        CloseRenderWindow();
    }
    std::size_t mark_ = 0;
    std::size_t firstBox_ = 0;
};

TEST_P(TeardownFailureTest, ReportsTheFailureAndGoesOnWithEveryLaterStep) {
    Names expected = GetParam().failure.calls;
    if (GetParam().fullScreen) {
        // The display is restored before the first release, so these calls go to the front of the
        // list.
        expected.insert(expected.begin(), contract::displayRestore.begin(), contract::displayRestore.end());
    }
    EXPECT_EQ(contract::NamesFrom(mark_), expected);

    const auto& boxes = scripted::MessageBoxes();
    // This must stop the test on a mismatch, because the loop below indexes the recorded boxes by
    // the expected count and would run past the end if there were too few.
    ASSERT_EQ(boxes.size() - firstBox_, GetParam().failure.boxes.size());
    for (std::size_t i = 0; i < GetParam().failure.boxes.size(); ++i) {
        const ExpectedBox& want = GetParam().failure.boxes[i];
        EXPECT_EQ(boxes[firstBox_ + i].text, want.text);
        EXPECT_EQ(boxes[firstBox_ + i].caption, want.caption);
        EXPECT_EQ(boxes[firstBox_ + i].type, want.flags);
        EXPECT_EQ(boxes[firstBox_ + i].owner, nullptr);
    }
}

// A handle is cleared even when its own release failed; that is what keeps a later teardown from
// trying it again. The cursor counter must be 0 in both modes: untouched when windowed, lowered
// and raised again in full screen.
TEST_P(TeardownFailureTest, LeavesEveryHandleNoneAndTheDesktopRestored) {
    EXPECT_EQ(AppState.renderContext, nullptr);
    EXPECT_EQ(AppState.deviceContext, nullptr);
    EXPECT_EQ(AppState.window, nullptr);
    EXPECT_EQ(AppState.fullScreen, GetParam().fullScreen) << "the teardown leaves the mode alone";
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
    EXPECT_EQ(scripted::CursorCounter(), 0);
}

// With the handles already null, the release calls drop out. Unregistering depends on no handle
// and the display restore only on the mode flag, so both are repeated.
TEST_P(TeardownFailureTest, ASecondTeardownReleasesNothingAgain) {
    const std::size_t mark = scripted::Calls().size();
    CloseRenderWindow();
    Names expected = {"UnregisterClassW"};
    if (GetParam().fullScreen) {
        expected.insert(expected.begin(), contract::displayRestore.begin(), contract::displayRestore.end());
    }
    const Names calls = contract::NamesFrom(mark);
    // Whether a box follows depends on the row, so only the leading calls are compared in order.
    // The range is cut to the shorter length to stay inside the recorded calls. The next line then
    // requires each extra call to be a box: two recorded calls against one expected need exactly
    // one MessageBoxW.
    EXPECT_EQ(Names(calls.begin(), calls.begin() + std::min(calls.size(), expected.size())), expected);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "MessageBoxW"), calls.size() - expected.size());
}

INSTANTIATE_TEST_SUITE_P(Rows, TeardownFailureTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) {
                             // Test names may not contain spaces, so this does not reuse the
                             // PrintTo text; a name comes out as "MakeCurrentFullScreen".
                             return std::string(info.param.failure.name) +
                                    (info.param.fullScreen ? "FullScreen" : "Windowed");
                         });

class TeardownTest : public ContractTest {};

TEST_F(TeardownTest, AfterASuccessfulTeardownEverythingIsGoneAndASecondOneOnlyFailsToUnregister) {
    ASSERT_TRUE(contract::OpenFullScreen());
    CloseRenderWindow();
    // SetFocus is the last call of the opening, so everything recorded after it belongs to the
    // teardown.
    EXPECT_EQ(contract::NamesFrom(scripted::FindCall("SetFocus") + 1),
              contract::Concatenate({contract::displayRestore, contract::releaseAll}));
    EXPECT_EQ(scripted::MessageBoxes().size(), 0u);
    EXPECT_EQ(scripted::LiveWindows(), 0);
    EXPECT_EQ(scripted::LiveDeviceContexts(), 0);
    EXPECT_EQ(scripted::LiveRenderContexts(), 0);
    EXPECT_EQ(scripted::CurrentRenderContext(), nullptr);
    EXPECT_FALSE(scripted::ClassRegistered(u"OpenGl"));
    // The search starts at SetFocus to pass over the call that switched to full screen. A null
    // mode is the request to return to the desktop's own settings.
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("ChangeDisplaySettingsW", scripted::FindCall("SetFocus"))].arguments,
              "null, 0x0");
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("wglMakeCurrent", scripted::FindCall("SetFocus"))].arguments,
              "hdc#1, null");
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("ReleaseDC")].arguments, "hwnd#1, hdc#1");

    const std::size_t mark = scripted::Calls().size();
    CloseRenderWindow();
    EXPECT_EQ(contract::NamesFrom(mark), contract::Concatenate({contract::displayRestore,
                                                               {"UnregisterClassW", "MessageBoxW"}}));
    EXPECT_EQ(contract::LastBoxText(), u"Could Not Unregister Class.");
}

struct NothingHeld {
    const char* name;
    bool fullScreen;
    bool classRegistered;
    Names calls;
};

void PrintTo(const NothingHeld& nothingHeld, std::ostream* out) { *out << nothingHeld.name; }

// The two flags act independently: full screen adds the two display calls at the front, and a
// missing class adds the box at the end.
const NothingHeld nothingHeldCases[] = {
    {"FullScreenNoClass", true, false, {"ChangeDisplaySettingsW", "ShowCursor", "UnregisterClassW", "MessageBoxW"}},
    {"FullScreenWithClass", true, true, {"ChangeDisplaySettingsW", "ShowCursor", "UnregisterClassW"}},
    {"WindowedNoClass", false, false, {"UnregisterClassW", "MessageBoxW"}},
    {"WindowedWithClass", false, true, {"UnregisterClassW"}},
};

class NothingHeldTest : public ContractTest, public ::testing::WithParamInterface<NothingHeld> {};

TEST_P(NothingHeldTest, SkipsTheReleasesButRestoresTheDisplayAndUnregisters) {
    const NothingHeld& held = GetParam();
    // No window is opened here. The state the teardown reads is set by hand, with the handles left
    // as the fixture provides them.
    AppState.fullScreen = held.fullScreen;
    if (held.classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = HandleWindowMessage;
        windowClass.hInstance = scripted::ModuleInstance();
        windowClass.lpszClassName = u"OpenGl";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
    }
    // The mode is really changed and the cursor really hidden, so the checks at the end can pass
    // only if the teardown undoes both. ShowCursor takes the counter to -1 and the teardown must
    // bring it back to 0.
    if (held.fullScreen) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.dmPelsWidth = 640;
        mode.dmPelsHeight = 480;
        ASSERT_EQ(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
        ShowCursor(FALSE);
    }
    // Taken after the preparation, whose own calls would otherwise show up in the comparison.
    const std::size_t mark = scripted::Calls().size();

    CloseRenderWindow();

    EXPECT_EQ(contract::NamesFrom(mark), held.calls);
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("UnregisterClassW", mark)].arguments, "\"OpenGL\", hinstance");
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
    EXPECT_EQ(scripted::CursorCounter(), 0);
    EXPECT_FALSE(scripted::ClassRegistered(u"OpenGl"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingHeldTest, ::testing::ValuesIn(nothingHeldCases),
                         vorntest::CaseName());

TEST_F(TeardownTest, BoxesShownWhileTheWindowExistsReenterTheWindowProcedure) {
    ASSERT_TRUE(contract::OpenWindowed());
    // ReleaseDC fails before DestroyWindow is reached, so its box appears while the window can
    // still receive messages.
    scripted::SetResult("ReleaseDC", 0);
    scripted::SendDuringNextMessageBox(WM_KEYDOWN, 'Q', 0);
    CloseRenderWindow();
    ASSERT_EQ(scripted::MessageBoxes().size(), 1u);
    EXPECT_TRUE(scripted::MessageBoxes()[0].windowExisted);
    std::vector<UINT> duringBox;
    for (const scripted::DeliveredMessage& delivered : scripted::DeliveredMessages()) {
        if (delivered.during == "MessageBoxW") {
            duringBox.push_back(delivered.message);
        }
    }
    // The box takes the activation and the focus, the scripted key arrives while it is up, and
    // closing it gives both back.
    EXPECT_EQ(duringBox, (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_KEYDOWN, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_TRUE(AppState.keys['Q']);
    EXPECT_TRUE(AppState.active) << "losing the activation to a box is not being minimised";
}

}  // namespace
