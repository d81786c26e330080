// Every way OpenRenderWindow can fail, in both modes: the box it shows, whether
// the teardown ran before the box, what is left held, and the result.
#include <algorithm>
#include <ostream>

#include "tests/contract/contract_fixture.h"

namespace {

using contract::Names;

// Makes OpenRenderWindow fail in one chosen way and checks what it did about it. Each row of the
// table scripts one failure and states the box text, its flags and the calls expected between the
// failing call and that box. AllCases pairs the rows with the window modes they apply to, and the
// fixture's SetUp injects the failure and opens the window, so a test body starts after the failed
// open and reads just the scripted platform's log and AppState. The refusal box tests at the end
// open the window themselves, because there the answer to the question decides the outcome.
struct CreationFailure {
    const char* name;
    void (*inject)();
    const char16_t* text;
    UINT flags;
    // The call after which the failure is noticed, and the teardown calls that
    // follow it before the box (empty for the rows that report without a teardown).
    const char* failingCall;
    Names teardown;
    // Set on the rows that refuse the display mode: a windowed open makes no
    // ChangeDisplaySettingsW call, so there would be nothing to refuse.
    bool fullScreenOnly;
};

// The tail of contract::releaseAll for failures that come once the device context is held but
// before a render context exists, so no wgl call belongs in it.
const Names releaseDeviceContextOnwards = {"ReleaseDC", "DestroyWindow", "UnregisterClassW"};

// The rows follow the order in which a full-screen open reaches each step. The teardown lists are
// copied while this array is initialised, so releaseDeviceContextOnwards has to stay defined above
// it.
const CreationFailure creationFailures[] = {
    {"RegisterClass", [] { scripted::SetResult("RegisterClassW", 0); }, u"Failed To Register The Window Class.",
     0x10, "RegisterClassW", {}, false},
    {"DisplayRefusedAndAnsweredNo",
     [] {
         scripted::RefuseDisplayModes();
         // This No goes to the question about windowed mode. The box with the row's text is the
         // second one, so the calls after the failing MessageBoxW are just one more MessageBoxW.
         scripted::AnswerMessageBoxes({IDNO});
     },
     u"Program Will Now Close.", 0x10, "MessageBoxW", {}, true},
    {"DisplayRefusedAndBoxFailed",
     [] {
         scripted::RefuseDisplayModes(DISP_CHANGE_FAILED);
         // Zero is what MessageBoxW returns when it fails. The 1 aims this at the question box,
         // and the row expects the same ending as an answer of No.
         scripted::SetResult("MessageBoxW", 0, 1);
     },
     u"Program Will Now Close.", 0x10, "MessageBoxW", {}, true},
    {"CreateWindow", [] { scripted::SetResult("CreateWindowExW", 0); }, u"Window creation error.", 0x30,
     "CreateWindowExW", {"UnregisterClassW"}, false},
    {"GetDC", [] { scripted::SetResult("GetDC", 0); }, u"Cant't create a GL device context.", 0x30, "GetDC",
     {"DestroyWindow", "UnregisterClassW"}, false},
    {"ChoosePixelFormat", [] { scripted::SetResult("ChoosePixelFormat", 0); }, u"Cant't Find A Suitable PixelFormat.",
     0x30, "ChoosePixelFormat", releaseDeviceContextOnwards, false},
    {"SetPixelFormat", [] { scripted::SetResult("SetPixelFormat", FALSE); }, u"Cant't set PixelFormat.", 0x30,
     "SetPixelFormat", releaseDeviceContextOnwards, false},
    {"CreateContext", [] { scripted::SetResult("wglCreateContext", 0); }, u"Cant't create a GL rendering context.",
     0x30, "wglCreateContext", releaseDeviceContextOnwards, false},
    {"MakeCurrent", [] { scripted::SetResult("wglMakeCurrent", FALSE, 1); },
     u"Cant't activate the GL rendering context.", 0x30, "wglMakeCurrent", contract::releaseAll, false},
    {"InitRenderState", [] { Seam().initRenderStateResult = false; }, u"initialization failed.", 0x30, "SetFocus",
     contract::releaseAll, false},
};

struct CreationFailureCase {
    CreationFailure failure;
    bool fullScreen;
};

// Expands the ten rows to eighteen cases: the eight general rows run windowed and full screen, the
// two refusal rows full screen alone.
std::vector<CreationFailureCase> AllCases() {
    std::vector<CreationFailureCase> cases;
    for (const CreationFailure& failure : creationFailures) {
        if (!failure.fullScreenOnly) {
            cases.push_back({failure, false});
        }
        cases.push_back({failure, true});
    }
    return cases;
}

// GoogleTest finds this by argument-dependent lookup and uses it in failure output; without it the
// case would be printed as raw bytes.
void PrintTo(const CreationFailureCase& failureCase, std::ostream* out) {
    *out << failureCase.failure.name << (failureCase.fullScreen ? " fullscreen" : " windowed");
}

// Gives names.size() when the name is absent, so a caller must check the bound before using the
// result as a position.
std::size_t FirstIndexOf(const Names& names, const std::string& name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

class CreationFailureTest : public ContractTest, public ::testing::WithParamInterface<CreationFailureCase> {
protected:
    void SetUp() override {
        ContractTest::SetUp();
        // The injection has to follow the base SetUp, whose reset would discard it, and come
        // before the open it is meant to break.
        GetParam().failure.inject();
        result_ = OpenRenderWindow(windowTitle, 1024, 768, 32, GetParam().fullScreen);
    }
    bool TornDown() const { return !GetParam().failure.teardown.empty(); }
    // Starts as true so that the expected false can come only from OpenRenderWindow.
    bool result_ = true;
};

TEST_P(CreationFailureTest, ShowsItsBoxWithNoOwnerAndReturnsFalse) {
    const CreationFailure& failure = GetParam().failure;
    EXPECT_FALSE(result_);
    ASSERT_FALSE(scripted::MessageBoxes().empty());
    // The last box is the failure report. In the refusal rows the question comes before it;
    // checking the first box there would test the wrong text.
    const scripted::MessageBoxRecord& box = scripted::MessageBoxes().back();
    EXPECT_EQ(box.text, failure.text);
    EXPECT_EQ(box.caption, u"Error");
    EXPECT_EQ(box.type, failure.flags);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.callIndex, scripted::Calls().size() - 1) << "the box is the last thing OpenRenderWindow does";
}

TEST_P(CreationFailureTest, RunsTheTeardownBeforeTheBoxWhereTheTableSaysSo) {
    const CreationFailure& failure = GetParam().failure;
    const Names calls = contract::NamesFrom(0);
    // Takes the first occurrence. That matters for MakeCurrent, where the teardown calls
    // wglMakeCurrent again and that second call belongs to the expected tail. The InitRenderState
    // row names SetFocus, the last platform call before the scene routine runs.
    const std::size_t failing = FirstIndexOf(calls, failure.failingCall);
    ASSERT_LT(failing, calls.size());
    Names expected = failure.teardown;
    // A full-screen teardown gives back the display and cursor before it releases the window. For
    // CreateWindow the expected tail is then ChangeDisplaySettingsW, ShowCursor, UnregisterClassW,
    // MessageBoxW.
    if (TornDown() && GetParam().fullScreen) {
        expected.insert(expected.begin(), contract::displayRestore.begin(), contract::displayRestore.end());
    }
    expected.push_back("MessageBoxW");
    EXPECT_EQ(Names(calls.begin() + failing + 1, calls.end()), expected);
    if (TornDown()) {
        EXPECT_EQ(scripted::Calls()[scripted::FindCall("UnregisterClassW")].arguments, "\"OpenGL\", hinstance");
        EXPECT_FALSE(scripted::MessageBoxes().back().windowExisted);
    }
}

TEST_P(CreationFailureTest, LeavesNothingHeldAndTheDesktopAsItWas) {
    EXPECT_EQ(AppState.window, nullptr);
    EXPECT_EQ(AppState.deviceContext, nullptr);
    EXPECT_EQ(AppState.renderContext, nullptr);
    EXPECT_EQ(scripted::LiveWindows(), 0);
    EXPECT_EQ(scripted::LiveDeviceContexts(), 0);
    EXPECT_EQ(scripted::LiveRenderContexts(), 0);
    EXPECT_EQ(scripted::CurrentRenderContext(), nullptr);
    // Holds in both modes: a failure before the display change leaves the desktop mode untouched,
    // and one after it must have been undone by the teardown.
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
    EXPECT_EQ(scripted::CursorCounter(), 0);
    // The rows without a teardown leave the class registered (when it was registered at all).
    const bool registered = std::string(GetParam().failure.failingCall) == "MessageBoxW";
    EXPECT_EQ(scripted::ClassRegistered(u"OpenGL"), registered);
}

INSTANTIATE_TEST_SUITE_P(Rows, CreationFailureTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<CreationFailureCase>& info) {
                             // GoogleTest wants unique names without spaces, so the mode is
                             // appended directly: GetDCWindowed and GetDCFullScreen come from one
                             // row.
                             return std::string(info.param.failure.name) +
                                    (info.param.fullScreen ? "FullScreen" : "Windowed");
                         });

class RefusalBoxTest : public ContractTest {};

TEST_F(RefusalBoxTest, OffersWindowedModeWithItsOwnTextCaptionAndFlags) {
    scripted::RefuseDisplayModes();
    scripted::AnswerMessageBoxes({IDNO});
    EXPECT_FALSE(contract::OpenFullScreen());
    ASSERT_EQ(scripted::MessageBoxes().size(), 2u);
    const scripted::MessageBoxRecord& refusal = scripted::MessageBoxes()[0];
    EXPECT_EQ(refusal.text, u"This FullScreen Mode Is Not Supported. Use Windowed Mode Instead?");
    EXPECT_EQ(refusal.caption, u"Vorn GL");
    EXPECT_EQ(refusal.type, 0x34u);
    EXPECT_EQ(refusal.owner, nullptr);
    // The log ends with the refused switch, the question and the closing box. ShowCursor is absent
    // because the cursor is hidden only after the display change has succeeded.
    EXPECT_EQ(contract::NamesFrom(0), contract::Concatenate({contract::openUntilClassRegistered,
                                                               {"ChangeDisplaySettingsW", "MessageBoxW", "MessageBoxW"}}));
    EXPECT_EQ(scripted::CountCalls("CreateWindowExW"), 0u);
}

TEST_F(RefusalBoxTest, AnsweredYesBuildsAWindowedWindowAndLeavesDisplayAndCursorAlone) {
    scripted::RefuseDisplayModes();
    scripted::AnswerMessageBoxes({IDYES});
    ASSERT_TRUE(contract::OpenFullScreen());
    EXPECT_FALSE(AppState.fullScreen);
    ASSERT_EQ(scripted::WindowCreations().size(), 1u);
    EXPECT_EQ(scripted::WindowCreations()[0].extendedStyle, 0x40100u);
    EXPECT_EQ(scripted::WindowCreations()[0].style, 0x06CF0000u);
    // The requested size is the client area, so the window is wider by both side borders and
    // higher by the top and bottom of the frame.
    EXPECT_EQ(scripted::WindowCreations()[0].width, 1024 + 2 * scripted::frameSide);
    EXPECT_EQ(scripted::WindowCreations()[0].height, 768 + scripted::frameTop + scripted::frameBottom);
    EXPECT_EQ(scripted::CountCalls("ShowCursor"), 0u);
    EXPECT_EQ(scripted::MessageBoxes().size(), 1u);

    CloseRenderWindow();
    // The count covers the open and the close together, so a teardown that tried to restore the
    // display would raise it to two.
    EXPECT_EQ(scripted::CountCalls("ChangeDisplaySettingsW"), 1u) << "only the refused switch";
    EXPECT_EQ(scripted::CountCalls("ShowCursor"), 0u);
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
    EXPECT_EQ(scripted::CursorCounter(), 0);
}

}  // namespace
