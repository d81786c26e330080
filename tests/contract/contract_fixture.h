// What every contract test starts from: a fresh scripted platform, a fresh
// AppState with the module instance the process start-up would have set, and
// scene routines that succeed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_application.h"
#include "platform/scripted/scripted_platform.h"
#include "scene/scene.h"
#include "tests/contract/scene_seam.h"
#include "window/app_state.h"
#include "window/render_window.h"

namespace contract {

// A fresh scripted platform and a fresh AppState: the layer knows nothing of the
// application, so its record is reset here, beside the layer's own.
inline void ResetPlatformAndAppState() {
    scripted::Reset();
    AppState = ApplicationState{};
}

}  // namespace contract

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        contract::ResetPlatformAndAppState();
        Seam() = SceneSeam{};
        AppState.instance = scripted::ModuleInstance();
    }
    void TearDown() override { contract::ResetPlatformAndAppState(); }
};

namespace contract {

using Names = std::vector<std::string>;

// Names of the calls the code under test made itself (no nested ones), from the
// call with index `from` on.
inline Names NamesFrom(std::size_t from) {
    Names names;
    const auto& calls = scripted::Calls();
    for (std::size_t index = from; index < calls.size(); ++index) {
        if (calls[index].depth == 0) {
            names.push_back(calls[index].name);
        }
    }
    return names;
}

inline Names Concatenate(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The calls of a successful OpenRenderWindow, before and after the display change.
inline const Names openUntilClassRegistered = {"GetModuleHandleW", "LoadIconW", "LoadCursorW", "RegisterClassW"};
inline const Names fullScreenSwitch = {"ChangeDisplaySettingsW", "ShowCursor"};
inline const Names openFromWindowRect = {"AdjustWindowRectEx", "CreateWindowExW", "GetDC",      "ChoosePixelFormat",
                                         "SetPixelFormat",     "wglCreateContext", "wglMakeCurrent", "ShowWindow",
                                         "SetForegroundWindow", "SetFocus"};
// The calls of a full teardown.
inline const Names displayRestore = {"ChangeDisplaySettingsW", "ShowCursor"};
inline const Names releaseAll = {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow",
                                 "UnregisterClassW"};

inline bool OpenWindowed(int width = 1024, int height = 768, int bits = 32) {
    return OpenRenderWindow(windowTitle, width, height, bits, false);
}
inline bool OpenFullScreen(int width = 1024, int height = 768, int bits = 32) {
    return OpenRenderWindow(windowTitle, width, height, bits, true);
}

inline std::u16string LastBoxText() {
    return scripted::MessageBoxes().empty() ? u"" : scripted::MessageBoxes().back().text;
}

}  // namespace contract
