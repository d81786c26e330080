// Window properties read whole, for the modules that read one. Only files in
// platform/x11 include this.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace x11 {

// A property of format 32 and type `type`, up to `longest` items; none when the
// window lacks it, it has another type or format, or the window is gone.
std::optional<std::vector<long>> ReadLongProperty(Display* display, Window window, Atom property, Atom type,
                                                     long longest);

// The same for a property of format 8 (text), up to `longest` 32-bit units of it.
std::optional<std::string> ReadTextProperty(Display* display, Window window, Atom property, Atom type,
                                               long longest);

}  // namespace x11
