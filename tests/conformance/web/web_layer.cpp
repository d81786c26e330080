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
bool heldKeys[256] = {};  // by virtual key: pressed by the case and not let go

// The keys the cases type, as the page's events name them.
struct PageKey {
    const char* code;
    const char* key;
};

PageKey PageKeyOf(WPARAM virtualKey) {
    static char letterCodes[26][5];
    static char letterKeys[26][2];
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        const int index = static_cast<int>(virtualKey - 'A');
        std::snprintf(letterCodes[index], sizeof letterCodes[index], "Key%c", static_cast<char>(virtualKey));
        letterKeys[index][0] = static_cast<char>(virtualKey - 'A' + 'a');
        return PageKey{letterCodes[index], letterKeys[index]};
    }
    if (virtualKey == VK_ESCAPE) return PageKey{"Escape", "Escape"};
    if (virtualKey == VK_RETURN) return PageKey{"Enter", "Enter"};
    return PageKey{nullptr, nullptr};
}

// The browser types for the page: the events a keyboard's press, repeat and release
// bring, dispatched where the page listens for them.
EM_JS(void, DispatchPageKey, (const char* code, const char* key, bool down, bool repeat), {
    window.dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup',
                                           {code: UTF8ToString(code), key: UTF8ToString(key), repeat: repeat,
                                            bubbles: true, cancelable: true}));
});

// Waits, in the browser, for the next box to be up; then the held key repeats (when
// asked), is let go, and the typed one is pressed and let go.
EM_JS(void, TypeInNextBox, (const char* heldCode, const char* heldKey, bool repeatsFirst, const char* typedCode,
                            const char* typedKey), {
    var held = {code: UTF8ToString(heldCode), key: UTF8ToString(heldKey)};
    var typed = {code: UTF8ToString(typedCode), key: UTF8ToString(typedKey)};
    var send = function(which, down, repeat) {
        window.dispatchEvent(new KeyboardEvent(down ? 'keydown' : 'keyup',
                                               {code: which.code, key: which.key, repeat: repeat, bubbles: true,
                                                cancelable: true}));
    };
    window.vornglBoxTyped = false;
    var watch = setInterval(function() {
        if (!document.querySelector('dialog[open]')) return;
        clearInterval(watch);
        var repeats = repeatsFirst ? 5 : 0;
        var step = function() {
            if (repeats > 0) {
                repeats -= 1;
                send(held, true, true);
                setTimeout(step, 40);
                return;
            }
            // Before the keys: the program goes on inside the listener of the one
            // that answers, and asks at once whether the box was typed in.
            window.vornglBoxTyped = true;
            send(held, false, false);
            send(typed, true, false);
            setTimeout(function() { send(typed, false, false); }, 100);
        };
        step();
    }, 20);
});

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

bool HoldKey(WPARAM virtualKey) {
    const PageKey key = PageKeyOf(virtualKey);
    if (key.code == nullptr) return false;
    heldKeys[virtualKey] = true;
    DispatchPageKey(key.code, key.key, true, false);
    return true;
}

bool ReleaseKey(WPARAM virtualKey) {
    const PageKey key = PageKeyOf(virtualKey);
    if (key.code == nullptr) return false;
    heldKeys[virtualKey] = false;
    DispatchPageKey(key.code, key.key, false, false);
    return true;
}

// The page has the keyboard; the window the layer gave the activation names the page.
bool HasTheKeyboard(const char* title) {
    return EM_ASM_INT({ return document.title === UTF8ToString($0); }, title) != 0;
}

// The browser's own typematic repeat of the held keys, once.
void RepeatHeldKeys() {
    for (WPARAM key = 0; key < 256; ++key) {
        if (!heldKeys[key]) continue;
        const PageKey held = PageKeyOf(key);
        DispatchPageKey(held.code, held.key, true, true);
    }
}

bool ReleaseThenTypeInNextMessageBox(WPARAM held, bool repeatsFirst, WPARAM typed) {
    const PageKey heldKey = PageKeyOf(held), typedKey = PageKeyOf(typed);
    if (heldKey.code == nullptr || typedKey.code == nullptr) return false;
    heldKeys[held] = false;
    TypeInNextBox(heldKey.code, heldKey.key, repeatsFirst, typedKey.code, typedKey.key);
    return true;
}

bool TypedInMessageBox() { return EM_ASM_INT({ return window.vornglBoxTyped === true; }) != 0; }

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
