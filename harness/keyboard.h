// Keyboard input as a user types it (XTest): press and release, or hold.
#pragma once

#include <string>

#include "harness/x_names.h"

namespace vorntest {

void PressKey(Display* display, const std::string& keysymName);  // e.g. "Escape", "F1", "n"
void KeyDown(Display* display, const std::string& keysymName);
void KeyUp(Display* display, const std::string& keysymName);

}  // namespace vorntest
