// A successful OpenRenderWindow, call by call: the class, the display-mode record,
// the styles and rectangle, the window, the pixel format, and the GL state it leaves.
#include <cstring>
#include <ostream>

#include "tests/contract/contract_fixture.h"
#include "tests/scene/gl_readback.h"
#include "tests/support/case_name.h"

namespace {

using contract::Names;

// Opens a window successfully in each mode and size of a table, then compares what the scripted
// platform recorded with the expected calls, structures and GL state. The parameterised tests each
// call Open for themselves, since the fixture only resets the platform, so a test can script
// something before the window exists. Whole Win32 records are compared byte by byte, which also
// catches fields that should have stayed zero. The last two tests look at the messages that reach
// the window procedure while CreateWindowExW is still running.
struct OpenCase {
    const char* name;
    bool fullScreen;
    int width, height, bits;
    Names calls;
    DWORD extendedStyle, style;
    int windowWidth, windowHeight;  // the rectangle after AdjustWindowRectEx
};

void PrintTo(const OpenCase& openCase, std::ostream* out) { *out << openCase.name; }

// Both modes at 1024 by 768 with 32 bits, and at the 640 by 480 with 16 bits that the F1 toggle
// uses. A full-screen popup has no frame, so its window size equals the requested size, while the
// windowed rows add the frame.
const OpenCase openCases[] = {
    {"Windowed", false, 1024, 768, 32,
     contract::Concatenate({contract::openUntilClassRegistered, contract::openFromWindowRect}), 0x40100, 0x06CF0000,
     1024 + 2 * scripted::frameSide, 768 + scripted::frameTop + scripted::frameBottom},
    {"FullScreen", true, 1024, 768, 32,
     contract::Concatenate({contract::openUntilClassRegistered, contract::fullScreenSwitch,
                            contract::openFromWindowRect}),
     0x40000, 0x86000000, 1024, 768},
    {"ToggledWindowed", false, 640, 480, 16,
     contract::Concatenate({contract::openUntilClassRegistered, contract::openFromWindowRect}), 0x40100, 0x06CF0000,
     640 + 2 * scripted::frameSide, 480 + scripted::frameTop + scripted::frameBottom},
    {"ToggledFullScreen", true, 640, 480, 16,
     contract::Concatenate({contract::openUntilClassRegistered, contract::fullScreenSwitch,
                            contract::openFromWindowRect}),
     0x40000, 0x86000000, 640, 480},
};

class OpenSequenceTest : public ContractTest, public ::testing::WithParamInterface<OpenCase> {
protected:
    bool Open() {
        const OpenCase& open = GetParam();
        return OpenRenderWindow(windowTitle, open.width, open.height, open.bits, open.fullScreen);
    }
};

TEST_P(OpenSequenceTest, MakesExactlyTheseCallsAndSucceeds) {
    ASSERT_TRUE(Open());
    // The list leaves out nested calls, so what the platform or the window procedure does inside
    // one of these calls does not appear.
    EXPECT_EQ(contract::NamesFrom(0), GetParam().calls);
    EXPECT_EQ(AppState.fullScreen, GetParam().fullScreen);
    EXPECT_EQ(scripted::MessageBoxes().size(), 0u);
}

TEST_P(OpenSequenceTest, RegistersTheClassWithEveryField) {
    ASSERT_TRUE(Open());
    ASSERT_EQ(scripted::ClassRegistrations().size(), 1u);
    const WNDCLASSW& fields = scripted::ClassRegistrations()[0].fields;
    EXPECT_EQ(fields.style, 0x0023u);
    // The class must name the real procedure, since the scripted platform delivers its messages
    // through it.
    EXPECT_EQ(fields.lpfnWndProc, &HandleWindowMessage);
    EXPECT_EQ(fields.cbClsExtra, 0);
    EXPECT_EQ(fields.cbWndExtra, 0);
    EXPECT_EQ(fields.hInstance, scripted::ModuleInstance());
    // Loads the icon again and compares handles, which works because a predefined system icon is
    // shared and gives the same handle each time.
    EXPECT_EQ(fields.hIcon, LoadIconW(nullptr, MAKEINTRESOURCEW(32517)));
    EXPECT_EQ(fields.hCursor, LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    // Two failed loads would also compare equal above, so the handles are checked for null as
    // well.
    EXPECT_NE(fields.hIcon, nullptr);
    EXPECT_NE(fields.hCursor, nullptr);
    EXPECT_EQ(fields.hbrBackground, nullptr);
    EXPECT_EQ(fields.lpszMenuName, nullptr);
    EXPECT_EQ(scripted::ClassRegistrations()[0].className, u"OpenGl");
    // A null name asks for the module of the running process itself.
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("GetModuleHandleW")].arguments, "null");
}

TEST_P(OpenSequenceTest, AsksForTheDisplayModeWithOnlySizeAndDepthFilledIn) {
    ASSERT_TRUE(Open());
    const OpenCase& open = GetParam();
    // A windowed open must leave the display and cursor alone; the rest of the test reads a record
    // that does not exist in that case.
    if (!open.fullScreen) {
        EXPECT_EQ(scripted::DisplayChanges().size(), 0u);
        EXPECT_EQ(scripted::CursorCounter(), 0);
        return;
    }
    ASSERT_EQ(scripted::DisplayChanges().size(), 1u);
    const scripted::DisplayChangeRecord& change = scripted::DisplayChanges()[0];
    // Stops here if the call passed no mode, because the comparison below would then read a record
    // that was not filled from one.
    ASSERT_TRUE(change.hadMode);
    EXPECT_EQ(change.flags, 4u);
    DEVMODEW expected;
    // Clears the padding along with the fields, as memcmp looks at both. The five fields set below
    // are the ones that may differ from zero.
    std::memset(&expected, 0, sizeof expected);
    expected.dmSize = 220;
    expected.dmPelsWidth = static_cast<DWORD>(open.width);
    expected.dmPelsHeight = static_cast<DWORD>(open.height);
    expected.dmBitsPerPel = static_cast<DWORD>(open.bits);
    expected.dmFields = 0x1C0000;
    EXPECT_EQ(std::memcmp(&change.mode, &expected, sizeof expected), 0) << "every other byte of the record is zero";
    EXPECT_EQ(scripted::CurrentDisplayMode(),
              (scripted::DisplayMode{DWORD(open.width), DWORD(open.height), DWORD(open.bits)}));
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("ShowCursor")].arguments, "FALSE");
    // ShowCursor(FALSE) lowers the counter from 0 to -1, and the cursor is hidden while the
    // counter is below zero. The teardown has to make the matching call.
    EXPECT_EQ(scripted::CursorCounter(), -1);
}

TEST_P(OpenSequenceTest, CreatesTheWindowAtTheOriginWithTheAdjustedRectangle) {
    ASSERT_TRUE(Open());
    const OpenCase& open = GetParam();
    ASSERT_EQ(scripted::RectAdjustments().size(), 1u);
    const scripted::AdjustRectRecord& adjust = scripted::RectAdjustments()[0];
    // The rectangle goes in as the bare client area, from 0, 0 to the requested width and height,
    // before the frame is added around it.
    EXPECT_EQ(adjust.before.left, 0);
    EXPECT_EQ(adjust.before.top, 0);
    EXPECT_EQ(adjust.before.right, open.width);
    EXPECT_EQ(adjust.before.bottom, open.height);
    // The adjustment and the creation below must be given the same styles; otherwise the frame
    // that was added would not be the frame the window gets, and the client area would miss the
    // requested size.
    EXPECT_EQ(adjust.style, open.style);
    EXPECT_EQ(adjust.extendedStyle, open.extendedStyle);
    EXPECT_EQ(adjust.hasMenu, FALSE);

    ASSERT_EQ(scripted::WindowCreations().size(), 1u);
    const scripted::CreateWindowRecord& create = scripted::WindowCreations()[0];
    EXPECT_EQ(create.extendedStyle, open.extendedStyle);
    EXPECT_EQ(create.className, u"OpenGl");
    EXPECT_EQ(create.title, u"Vorn's OpenGL Framework");
    EXPECT_EQ(create.style, open.style);
    // The adjusted rectangle can start at negative coordinates, but the window is still placed at
    // 0, 0 and just the rectangle's extent is used: 1024 becomes 1024 plus two side borders.
    EXPECT_EQ(create.x, 0);
    EXPECT_EQ(create.y, 0);
    EXPECT_EQ(create.width, open.windowWidth);
    EXPECT_EQ(create.height, open.windowHeight);
    EXPECT_EQ(create.parent, nullptr);
    EXPECT_EQ(create.menu, nullptr);
    EXPECT_EQ(create.instance, scripted::ModuleInstance());
    EXPECT_EQ(create.createParameter, nullptr);
    // The handle kept in AppState is the one CreateWindowExW returned, which the teardown later
    // needs.
    EXPECT_EQ(create.result, AppState.window);
}

TEST_P(OpenSequenceTest, ChoosesAndSetsTheRequestedPixelFormatOnTheWindowsDeviceContext) {
    ASSERT_TRUE(Open());
    PIXELFORMATDESCRIPTOR expected;
    // Zeroed as a whole for the same byte comparison as the display record; the colour depth is
    // the one field that follows the table row.
    std::memset(&expected, 0, sizeof expected);
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = 0x25;
    expected.iPixelType = 0;
    expected.cColorBits = static_cast<BYTE>(GetParam().bits);
    expected.cDepthBits = 16;

    ASSERT_EQ(scripted::PixelFormatCalls().size(), 2u);
    const scripted::PixelFormatRecord& choose = scripted::PixelFormatCalls()[0];
    const scripted::PixelFormatRecord& set = scripted::PixelFormatCalls()[1];
    // One list records both functions, and this flag tells them apart, so the two checks also fix
    // the order: choose first, then set.
    ASSERT_FALSE(choose.set);
    ASSERT_TRUE(set.set);
    EXPECT_EQ(choose.deviceContext, AppState.deviceContext);
    EXPECT_EQ(set.deviceContext, AppState.deviceContext);
    // Both calls must have been given a descriptor before its bytes can be compared.
    ASSERT_TRUE(choose.hadRequest && set.hadRequest);
    EXPECT_EQ(std::memcmp(&choose.request, &expected, sizeof expected), 0) << "every other field is zero";
    EXPECT_EQ(std::memcmp(&set.request, &expected, sizeof expected), 0);
    EXPECT_EQ(set.format, choose.result) << "the format ChoosePixelFormat answered";
}

TEST_P(OpenSequenceTest, HoldsALiveWindowDeviceContextAndCurrentRenderContext) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(scripted::IsLiveWindow(AppState.window));
    // The numbered handles show the chain: the device context comes from the window, the render
    // context from that device context, and both are made current together.
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("GetDC")].arguments, "hwnd#1");
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("wglCreateContext")].arguments, "hdc#1");
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("wglMakeCurrent")].arguments, "hdc#1, hglrc#1");
    EXPECT_NE(AppState.deviceContext, nullptr);
    EXPECT_NE(AppState.renderContext, nullptr);
    // Creating the context is not enough, since GL calls act on the one that is current.
    EXPECT_EQ(scripted::CurrentRenderContext(), AppState.renderContext);
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("ShowWindow")].arguments, "hwnd#1, 5");
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("SetForegroundWindow")].arguments, "hwnd#1");
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("SetFocus")].arguments, "hwnd#1");
}

TEST_P(OpenSequenceTest, LeavesTheRequestedViewportAndTheRenderStateOnTheNewContext) {
    // The window manager gives the shown window another size; the projection still
    // follows the requested one.
    scripted::SetShownClientSize(500, 400);
    ASSERT_TRUE(Open());
    const OpenCase& open = GetParam();
    EXPECT_EQ(readback::CurrentViewport(), (readback::Viewport{0, 0, open.width, open.height}));
    // The width is converted to double first, as integer division would turn 1024 / 768 into 1
    // instead of about 1.333. The comparison allows for rounding in the matrix GL stores.
    EXPECT_TRUE(readback::NearlyEqual(readback::CurrentMatrix(GL_PROJECTION_MATRIX),
                                      readback::Perspective(45.0, double(open.width) / open.height, 0.1, 100.0)));
    EXPECT_EQ(readback::ClearColour(), (std::array<GLfloat, 4>{0.5f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(readback::Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    // The seam counts the scene's set-up, which must run once for the new context.
    EXPECT_EQ(Seam().initRenderStateCalls, 1);
    if (open.fullScreen) {
        // A popup had its WM_SIZE inside CreateWindowExW, before any context was
        // current; showing it sends none.
        for (const scripted::DeliveredMessage& delivered : scripted::DeliveredMessages()) {
            EXPECT_FALSE(delivered.during == "ShowWindow" && delivered.message == WM_SIZE);
        }
        return;
    }
    // Showing and focusing come first: until then the viewport is the shown size,
    // from the first WM_SIZE of a framed window, which ShowWindow sends.
    const std::array<int, 4> shownViewport{0, 0, 500, 400};
    // The log keeps the viewport as it was at each call. At SetFocus it is still 500 by 400, while
    // the final one has the requested size, so the requested viewport is set after the focus call.
    EXPECT_EQ(scripted::Calls()[scripted::FindCall("SetFocus")].viewport, shownViewport);
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenSequenceTest, ::testing::ValuesIn(openCases),
                         vorntest::CaseName());

class CreationMessagesTest : public ContractTest {
protected:
    // Lists the messages that arrived while the named call was in progress, in order of delivery.
    static std::vector<UINT> DeliveredDuring(const std::string& call) {
        std::vector<UINT> messages;
        for (const scripted::DeliveredMessage& delivered : scripted::DeliveredMessages()) {
            if (delivered.during == call) {
                messages.push_back(delivered.message);
            }
        }
        return messages;
    }
};

// Win32 holds back a framed window's first WM_SIZE and WM_MOVE until it is shown;
// a popup gets them inside CreateWindowExW, before the caller has the handle.
TEST_F(CreationMessagesTest, TheProcedureRunsInsideCreateWindowBeforeTheCallerHasTheHandle) {
    ASSERT_TRUE(contract::OpenWindowed());
    EXPECT_EQ(DeliveredDuring("CreateWindowExW"), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    // Closes while AppState still holds the handles, which the reset on the next line clears.
    CloseRenderWindow();
    // Drops the first window's messages; without it the second list would start with those of the
    // windowed creation.
    contract::ResetPlatformAndAppState();
    // The reset cleared the instance that the fixture's SetUp had stored, so it is set again for
    // the second open.
    AppState.instance = scripted::ModuleInstance();
    ASSERT_TRUE(contract::OpenFullScreen());
    EXPECT_EQ(DeliveredDuring("CreateWindowExW"), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
}

TEST_F(CreationMessagesTest, ASizeMessageBeforeTheContextIsCurrentLeavesNoTrace) {
    // Adds a size message that differs from the requested 1024 by 768, so any effect it had on the
    // viewport or projection would show.
    scripted::SendDuringCreate(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    ASSERT_TRUE(contract::OpenFullScreen());
    bool delivered = false;
    for (const scripted::DeliveredMessage& message : scripted::DeliveredMessages()) {
        // A popup gets a WM_SIZE of its own during creation, so the size in lParam is needed to
        // single out the scripted one.
        delivered |= message.during == "CreateWindowExW" && message.message == WM_SIZE &&
                     message.lParam == MAKELPARAM(300, 200);
    }
    // Proves that the message reached the window; otherwise the checks below would pass without
    // testing anything.
    EXPECT_TRUE(delivered);
    EXPECT_EQ(readback::CurrentViewport(), (readback::Viewport{0, 0, 1024, 768}));
    EXPECT_TRUE(readback::NearlyEqual(readback::CurrentMatrix(GL_PROJECTION_MATRIX),
                                      readback::Perspective(45.0, 1024.0 / 768.0, 0.1, 100.0)));
}

}  // namespace
