// What the scene may read while it draws a frame: the keys and the time. The layers
// above the scene fill it before each DrawFrame (the window procedure counts the
// presses, the main loop sets the time), so the scene reads it and needs nothing
// of theirs.
#pragma once

#include "platform/win32.h"

// One entry a virtual-key code: VK_LEFT, VK_SPACE, 'A', '7' (platform/win32.h).
constexpr int sceneKeyCount = 256;

struct SceneInput {
    // Held down now: the window's own key table, to read and never to write.
    // Escape and F1 are the program's own keys: Escape ends it, F1 re-creates the
    // window in the other mode.
    const bool* keysHeld;
    // Key-downs since the previous frame, each counted, however short the press and
    // however slowly the frames come; a held key's repeats are not presses. A toggle
    // flips once for each: `if (FrameInput.keyPresses['L'] % 2 == 1) lit = !lit;`.
    int keyPresses[sceneKeyCount];
    // Since the first window opened, from one steady clock: what a moving scene is
    // a function of. Not reset by F1.
    double seconds;
    // Since the previous frame (since the first window opened, for the first):
    // what to step a motion by. It spans whatever came between two frames, a
    // minimised spell or an F1 toggle.
    double frameSeconds;
};

// Before the first window: no key held, none pressed, no time.
inline constexpr bool noKeysHeld[sceneKeyCount] = {};

// The one record, read by DrawFrame. A test of the scene sets it as it likes before
// calling the scene's routines.
inline SceneInput FrameInput = {noKeysHeld, {}, 0.0, 0.0};
