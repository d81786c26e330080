// What the window module tells the modules above it, which it may not call: a window
// ends (its GL context goes before it, its posted messages after). layer_wiring.cpp
// sets them.
#pragma once

#include "platform/win32.h"

namespace web {

struct WindowWatchers {
    void (*windowEnding)(HWND window);  // the record is still there
    void (*windowEnded)(HWND window);   // the record has gone
};

extern const WindowWatchers windowWatchers;

}  // namespace web
