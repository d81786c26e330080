// The message-box icons, drawn from shapes (no image files): a red disc with a
// white cross for errors, a yellow triangle with "!" for warnings, a blue disc
// with "?" or "i" for questions and information.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include "platform/decisions/message_box_layout.h"

namespace x11 {
using namespace decisions;

// Draws the icon, boxIconSize times `scale` wide, with its top-left corner at (x, y):
// its shapes are scaled, not its pixels. With a Render picture of the target the
// edges are anti-aliased; with none (0) the core polygons are used.
void DrawBoxIcon(Display* display, Drawable target, Picture targetPicture, GC gc, BoxIcon icon, int x, int y,
                 double scale);

}  // namespace x11
