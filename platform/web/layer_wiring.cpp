// The one place where the layer's modules are joined where a lower one must tell a
// higher one of something: when a window ends, its GL contexts lose it and the
// screen saver forgets it before the record goes, and its posted messages go after.
#include "platform/web/gl/gl.h"
#include "platform/web/input/input.h"
#include "platform/web/screen_saver/screen_saver.h"
#include "platform/web/windows/window_watchers.h"

namespace web {

namespace {

void ReleaseWhatTheWindowHolds(HWND window) {
    ReleaseWindowGl(window);
    ForgetWindowForSaver(window);
}

}  // namespace

// constexpr: set before any code runs, whatever the order of the files' start-up.
constexpr WindowWatchers windowWatchers = {
    ReleaseWhatTheWindowHolds,  // windowEnding
    ForgetPostedMessages,       // windowEnded
};

}  // namespace web
