// The conformance cases on the web layer, in a page of their own that the runner
// (tests/web/run_conformance.js) drives in headless Chromium: the runner answers each
// box with Enter and gives each case the user activation a page needs for fullscreen,
// with a click, when the case asks on the console.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/conformance/conformance_layer.h"

namespace conformance {
namespace {

// The runner clicks the page when it reads the request; the case goes on at the click.
EM_ASYNC_JS(void, AwaitUserActivation, (), {
    await new Promise(function(resolve) {
        window.addEventListener('pointerup', function() { resolve(); }, {once: true, capture: true});
        console.log('[conformance] activate');
    });
});

bool boxAnswerArranged = false;

}  // namespace

Layer LayerUnderTest() { return Layer::Web; }

void StartCase() { AwaitUserActivation(); }

ScreenSize DesktopSize() {
    return ScreenSize{static_cast<DWORD>(EM_ASM_INT({ return screen.width; })),
                      static_cast<DWORD>(EM_ASM_INT({ return screen.height; }))};
}

Frame OverlappedWindowFrame() { return Frame{0, 0, 0}; }

bool AnswerNextMessageBox() {
    std::puts("[conformance] answer the box");
    std::fflush(stdout);
    boxAnswerArranged = true;
    return true;
}

// The runner closes the box by its caption's close button where that is not greyed,
// else answers it with Enter, and says on the page what it found.
bool CloseNextMessageBox() {
    EM_ASM({ window.vornglBoxClose = undefined; });
    std::puts("[conformance] close the box");
    std::fflush(stdout);
    return true;
}

BoxClose MessageBoxClosed() {
    BoxClose closed;
    closed.found = EM_ASM_INT({ return window.vornglBoxClose !== undefined; }) != 0;
    closed.closeOffered = EM_ASM_INT({ return window.vornglBoxClose === 'closed'; }) != 0;
    return closed;
}

// The page's own clock runs on while the program sleeps in the browser.
void LetTimePass(DWORD milliseconds) { emscripten_sleep(milliseconds); }

bool MessageBoxWasAnswered() {
    const bool arranged = boxAnswerArranged;
    boxAnswerArranged = false;
    return arranged;
}

}  // namespace conformance

// The page's arguments are GoogleTest's (--gtest_filter=...); the status is the
// program's end, through emscripten_force_exit, as main has long returned by then.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    emscripten_force_exit(RUN_ALL_TESTS());
}
