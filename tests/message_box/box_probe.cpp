/*
 * Reads a message box back from its pixels and acts on the X server around it. Look fetches the
 * whole window once, finds the grey button strip, then the buttons along the strip's middle row
 * and the icon and text above it; its helpers share that one row-by-row pixel vector and each
 * measure one part of the BoxPicture. The other functions stack, focus, resize, unmap, point and
 * type. Those that change windows or the pointer end with XSync, so the server has processed the
 * request when they return.
 */
#include "tests/message_box/box_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>

namespace boxprobe {

namespace {

using vorntest::Pixel;

// Each channel is compared on its own and the tolerance is inclusive: the strip's 240 matches 237
// to 243.
bool Is(const Pixel& p, int red, int green, int blue, int tolerance = 3) {
    return std::abs(p.red - red) <= tolerance && std::abs(p.green - green) <= tolerance &&
           std::abs(p.blue - blue) <= tolerance;
}

// The weights 3, 6 and 1 add up to the divisor, so the result stays within 0 to 255: white gives
// 255, pure red 76.
int Luminance(const Pixel& p) { return (p.red * 3 + p.green * 6 + p.blue) / 10; }

// All three pairs must be close: (200, 205, 211) is grey, (200, 205, 212) is not, as red and blue
// are 12 apart.
bool IsGrey(const Pixel& p) {
    return std::abs(p.red - p.green) < 12 && std::abs(p.green - p.blue) < 12 && std::abs(p.red - p.blue) < 12;
}

// Takes an average colour. The ranges do not overlap, so the order of the tests does not matter:
// (230, 180, 40) is Yellow, while (220, 120, 60) falls between Red and Yellow and is Other.
IconColour Classify(long red, long green, long blue) {
    if (red > 200 && green < 90 && blue < 90) return IconColour::Red;
    if (red > 200 && green > 150 && blue < 120) return IconColour::Yellow;
    if (blue > 170 && red < 90) return IconColour::Blue;
    return IconColour::Other;
}

// How far a colour is from grey: (240, 240, 240) gives 0, (200, 40, 30) gives 170.
int Spread(const Pixel& p) { return std::max({p.red, p.green, p.blue}) - std::min({p.red, p.green, p.blue}); }

bool Same(const Pixel& a, const Pixel& b) { return Is(a, b.red, b.green, b.blue); }

// The default bounds stand for no icon: right - left + 1 and bottom - top + 1 both come to 0,
// which Look relies on for the icon's size.
struct IconArea {
    IconColour colour = IconColour::NoIcon;
    int left = 0, top = 0, right = -1, bottom = -1;  // the strongly coloured pixels' bounds
};

// The icon: the strongly coloured pixels above the strip (the text is grey), their
// average colour and their bounds.
IconArea IconIn(const std::vector<Pixel>& pixels, int width, int barTop) {
    IconArea area;
    // Left and top start past the last column and row, right and bottom at -1, so the first
    // coloured pixel sets all four.
    area.left = width;
    area.top = barTop;
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < barTop; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel& p = pixels[static_cast<size_t>(y * width + x)];
            if (Spread(p) < 100) continue;
            red += p.red;
            green += p.green;
            blue += p.blue;
            ++count;
            area.left = std::min(area.left, x);
            area.right = std::max(area.right, x);
            area.top = std::min(area.top, y);
            area.bottom = std::max(area.bottom, y);
        }
    }
    // Too few pixels to be an icon: a fresh IconArea drops the bounds gathered so far, and the
    // division below never meets a count of 0.
    if (count < 50) return IconArea{};
    area.colour = Classify(red / count, green / count, blue / count);
    return area;
}

// Along the icon's middle row, from the white of the text area to the icon's own
// colour a third of the way in: the shades crossed.
int IconEdgeShades(const std::vector<Pixel>& pixels, int width, const IconArea& icon) {
    // With left 20 and right 51 the reference pixel is at column 30. The walk from column 0 stops
    // at the first pixel like it, so a white area that meets the icon's colour directly gives 0,
    // and each blended or outline pixel between them adds 1.
    const int y = (icon.top + icon.bottom) / 2;
    auto at = [&](int x) { return pixels[static_cast<size_t>(y * width + x)]; };
    const Pixel inside = at(icon.left + (icon.right - icon.left) / 3);
    int shades = 0;
    for (int x = 0; x < icon.right && !Same(at(x), inside); ++x) {
        if (!Is(at(x), 255, 255, 255)) ++shades;
    }
    return shades;
}

// The button's height down its middle, and its border along the strip's middle row.
void MeasureButton(const std::vector<Pixel>& pixels, int width, int height, ButtonSpan& button) {
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
    const int middle = (button.left + button.right) / 2;
    // Grows from the strip's middle row, where Look found the button, until the strip's grey or
    // the window's edge. Both end rows count: rows 110 to 132 make a height of 23.
    int top = button.y, bottom = button.y;
    while (top > 0 && !Is(at(middle, top - 1), 240, 240, 240)) --top;
    while (bottom + 1 < height && !Is(at(middle, bottom + 1), 240, 240, 240)) ++bottom;
    button.height = bottom - top + 1;
    // The leftmost pixel gives the border's colour. If columns 100 and 101 have it and 102 does
    // not, the width is 2.
    const Pixel border = at(button.left, button.y);
    int x = button.left;
    while (x <= button.right && Same(at(x, button.y), border)) ++x;
    button.borderWidth = x - button.left;
    const Pixel next = at(x, button.y);
    // Sharp means that the border gives way to the face at once; a blended shade in between makes
    // this false.
    button.sharpBorder = Is(next, 0xE1, 0xE1, 0xE1) || Is(next, 0xCC, 0xE4, 0xF7);  // the face, or pressed
}

// The text area's ink: its height, and the pale pixels per stroke along its rows.
void MeasureText(const std::vector<Pixel>& pixels, int width, int textLeft, int barTop, BoxPicture& picture) {
    int firstRow = -1, lastRow = -1, strokes = 0, edgePixels = 0;
    for (int y = 0; y < barTop; ++y) {
        // Starts afresh on each row, so a stroke is a run of ink within one row: an upright 20
        // rows high counts as 20 strokes.
        bool inStroke = false;
        for (int x = textLeft; x < width; ++x) {
            const Pixel p = pixels[static_cast<size_t>(y * width + x)];
            const bool ink = IsGrey(p) && Luminance(p) < 215;
            if (ink) {
                if (firstRow < 0) firstRow = y;
                lastRow = y;
                if (!inStroke) ++strokes;
                // Ink from 80 to 214 is a stroke's pale edge, darker ink its core. A run of
                // luminances 150, 30, 150 is one stroke with two edge pixels.
                if (Luminance(p) >= 80) ++edgePixels;
            }
            inStroke = ink;
        }
    }
    // From the first row with ink to the last, the blank rows between lines of text included.
    picture.textHeight = firstRow < 0 ? 0 : lastRow - firstRow + 1;
    picture.strokeEdgePixels = strokes > 0 ? static_cast<double>(edgePixels) / strokes : 0;
}

// Row by row, because the helpers find a pixel at y * width + x; swapping the loops would break
// that.
std::vector<Pixel> AllPixels(Display* display, Window window, int width, int height) {
    std::vector<std::pair<int, int>> points;
    points.reserve(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) points.emplace_back(x, y);
    return vorntest::ReadPixels(display, window, points);
}

// False makes the server create an atom it does not know yet, instead of returning None.
Atom AtomNamed(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

const char* Name(IconColour colour) {
    switch (colour) {
        case IconColour::NoIcon: return "no icon";
        case IconColour::Red: return "red";
        case IconColour::Yellow: return "yellow";
        case IconColour::Blue: return "blue";
        case IconColour::Other: return "other";
    }
    return "?";
}

BoxPicture Look(Display* display, Window box) {
    BoxPicture picture;
    const vorntest::Geometry geometry = vorntest::WindowGeometry(display, box);
    picture.width = geometry.width;
    picture.height = geometry.height;
    const std::vector<Pixel> pixels = AllPixels(display, box, geometry.width, geometry.height);
    // The helpers index without checking, so a short read returns the size alone.
    if (pixels.size() != static_cast<size_t>(geometry.width * geometry.height)) return picture;
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * geometry.width + x)]; };

    // Column 2 stands for its whole row; the first strip-grey one from the top ends the loop, as
    // barTop is then no longer negative.
    for (int y = 0; y < geometry.height && picture.barTop < 0; ++y) {
        if (Is(at(2, y), 240, 240, 240)) picture.barTop = y;
    }
    if (picture.barTop < 0) return picture;

    const int middle = (picture.barTop + geometry.height) / 2;
    for (int x = 0; x < geometry.width; ++x) {
        const bool onStrip = Is(at(x, middle), 240, 240, 240);
        // A pixel that is not strip grey extends the last span if it touches it, and otherwise
        // opens a new one: columns 50 to 124 and 134 to 208 make two buttons.
        if (!onStrip && (picture.buttons.empty() || picture.buttons.back().right != x - 1)) {
            picture.buttons.push_back({x, x, middle});
        } else if (!onStrip) {
            picture.buttons.back().right = x;
        }
    }
    for (ButtonSpan& button : picture.buttons) MeasureButton(pixels, geometry.width, geometry.height, button);

    // Text starts beside the icon; a few pixels past its strong colours leave out its
    // anti-aliased edge.
    const IconArea icon = IconIn(pixels, geometry.width, picture.barTop);
    picture.icon = icon.colour;
    picture.iconWidth = icon.right - icon.left + 1;
    picture.iconHeight = icon.bottom - icon.top + 1;
    if (icon.colour != IconColour::NoIcon) picture.iconEdgePixels = IconEdgeShades(pixels, geometry.width, icon);
    // With the icon's right bound at 51, text is looked for from column 55 on; without an icon,
    // from column 0.
    const int textLeft = icon.colour == IconColour::NoIcon ? 0 : icon.right + 4;
    MeasureText(pixels, geometry.width, textLeft, picture.barTop, picture);
    for (int y = 0; y < picture.barTop; ++y) {
        for (int x = textLeft; x < geometry.width; ++x) {
            const Pixel p = at(x, y);
            // Dark counts coloured pixels too; grey counts only neutral ones from 41 to 214, so
            // solid black is in the first count and not in the second.
            if (Luminance(p) < 215) ++picture.darkTextPixels;
            if (IsGrey(p) && Luminance(p) > 40 && Luminance(p) < 215) ++picture.greyTextPixels;
        }
    }
    return picture;
}

void ScreenSize(Display* display, int* width, int* height) {
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
}

std::string AtomNumber(Display* display, const char* name) { return std::to_string(AtomNamed(display, name)); }

// Compares the windows' top levels, because XQueryTree lists only the root's direct children and a
// window manager may have put a window inside a frame. False also when either is not found or both
// share one top level.
bool StackedAbove(Display* display, Window a, Window b) {
    const Window topA = TopLevelOf(display, a), topB = TopLevelOf(display, b);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    int indexA = -1, indexB = -1;  // bottom to top
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == topA) indexA = static_cast<int>(i);
        if (children[i] == topB) indexB = static_cast<int>(i);
    }
    // Xlib allocates the list and the caller frees it; it is null when there are no children.
    if (children) XFree(children);
    return indexA >= 0 && indexB >= 0 && indexA > indexB;
}

Window WaitForFocusedWindow(Display* display, const std::string& title, vorntest::Milliseconds timeout) {
    Window found = 0;
    vorntest::WaitUntil(
        [&] {
            found = vorntest::FindWindowByTitle(display, title);
            return found != 0 && vorntest::IsWindowViewable(display, found) && FocusedWindow(display) == found;
        },
        timeout);
    // Checked again, because after a timeout `found` may hold a window that has the title but not
    // the focus.
    return found != 0 && FocusedWindow(display) == found ? found : 0;
}

Window OpenFullScreenWindow(Display* display, unsigned long rgb) {
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = rgb;  // the 24-bit TrueColor visual takes RGB as pixel
    Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                  static_cast<unsigned>(DisplayWidth(display, screen)),
                                  static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName(display, window, "Fullscreen Test Window");
    const Atom fullScreen = AtomNamed(display, "_NET_WM_STATE_FULLSCREEN");
    // Set before the window is mapped: a window manager reads the initial state then, and a later
    // change would have to be asked for with a client message.
    XChangeProperty(display, window, AtomNamed(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullScreen), 1);
    XMapRaised(display, window);
    XSync(display, False);
    // X answers XSetInputFocus with a BadMatch error for a window that is not viewable, hence the
    // wait before it.
    vorntest::WaitUntil([&] { return vorntest::IsWindowViewable(display, window); }, vorntest::Milliseconds(5000));
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return window;
}

// The window must be viewable. When it goes away, the focus falls back to whatever is under the
// pointer.
void GiveFocus(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void CloseWindow(Display* display, Window window) {
    XDestroyWindow(display, window);
    XSync(display, False);
}

// Under a window manager the request is redirected to it, so the new size may come after this
// returns, or differ from the one asked for.
void ResizeWindow(Display* display, Window window, int width, int height) {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

bool UnmapAndSeeMappedAgain(Display* display, Window window, vorntest::Milliseconds timeout) {
    // Selected before the unmap, or its events could be missed.
    XSelectInput(display, window, StructureNotifyMask);
    XUnmapWindow(display, window);
    XSync(display, False);
    bool unmapped = false, mappedAgain = false;
    vorntest::WaitUntil(
        [&] {
            XEvent event;
            while (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) {
                if (event.type == UnmapNotify) unmapped = true;
                // A MapNotify counts only after the unmap has been seen, so an earlier one still
                // queued is not taken for the answer.
                if (event.type == MapNotify && unmapped) mappedAgain = true;
            }
            return mappedAgain;
        },
        timeout);
    // Clears whatever this connection had selected on the window, not only the mask set above.
    XSelectInput(display, window, NoEventMask);
    XSync(display, False);
    return mappedAgain;
}

// Xlib reads this property when a display is opened, so set it before starting the program that
// should see it. An empty string removes the property.
void SetServerResources(Display* display, const std::string& resources) {
    const Window root = DefaultRootWindow(display);
    if (resources.empty()) {
        XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    } else {
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    }
    XSync(display, False);
}

void MovePointer(Display* display, Window window, int x, int y) {
    const vorntest::Geometry geometry = vorntest::WindowGeometry(display, window);
    // XTest takes positions on the screen, so the window's own position is added: (10, 20) in a
    // window at (600, 400) becomes (610, 420).
    XTestFakeMotionEvent(display, DefaultScreen(display), geometry.x + x, geometry.y + y, CurrentTime);
    XSync(display, False);
}

// A press stays in force on the server until it is released, so each call with true needs one with
// false.
void PointerButton(Display* display, bool down) {
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
}

void Click(Display* display, Window window, int x, int y) {
    MovePointer(display, window, x, y);
    PointerButton(display, true);
    PointerButton(display, false);
}

// Shift is let go at the end, or it would change the keys pressed later.
void KeyWithShift(Display* display, const std::string& keysymName) {
    vorntest::KeyDown(display, "Shift_L");
    vorntest::PressKey(display, keysymName);
    vorntest::KeyUp(display, "Shift_L");
}

}  // namespace boxprobe
