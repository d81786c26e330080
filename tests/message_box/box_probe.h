// What a message box looks like from outside, read off the screen, and the input
// a user gives it. Kept free of Xlib's macros so that tests can include it.
#pragma once

#include <string>
#include <vector>

#include "harness/x_session.h"

namespace boxprobe {

enum class IconColour { NoIcon, Red, Yellow, Blue, Other };
const char* Name(IconColour colour);

struct ButtonSpan {
    int left, right;  // in window coordinates, along the middle of the button strip
    int y;
    int height = 0;       // down the button's middle
    int borderWidth = 0;  // pixels of the border's colour from the left edge along y
    bool sharpBorder = false;  // the border is of one colour and the face follows at once
};

struct BoxPicture {
    int width = 0, height = 0;
    int barTop = -1;                  // first row of the button strip; -1 if none was found
    std::vector<ButtonSpan> buttons;  // left to right
    int darkTextPixels = 0;           // in the text area (right of the icon, above the strip)
    int greyTextPixels = 0;           // of those, the in-between shades anti-aliasing leaves
    int textHeight = 0;               // from the text's first row to its last
    // The pale pixels at the edges of the text's strokes, per stroke crossed along a
    // row: about one whatever the text's size when it is drawn at that size; a
    // picture stretched to twice its size has twice as many.
    double strokeEdgePixels = 0;
    IconColour icon = IconColour::NoIcon;
    int iconWidth = 0, iconHeight = 0;
    // Shades between the background and the icon's colour at its left edge, along its
    // middle row: one or two where it is drawn at its size.
    int iconEdgePixels = 0;
};
BoxPicture Look(Display* display, Window box);

void ScreenSize(Display* display, int* width, int* height);
// An atom's number as WindowProperty prints it.
std::string AtomNumber(Display* display, const char* name);

using vorntest::FocusedWindow;
using vorntest::TopLevelOf;
// Whether a's top-level window is stacked above b's.
bool StackedAbove(Display* display, Window a, Window b);
// Gives the window the keyboard focus, as a click into it would.
void GiveFocus(Display* display, Window window);
Window WaitForFocusedWindow(Display* display, const std::string& title, vorntest::Milliseconds timeout);

// A window of one colour covering the screen, marked fullscreen for a window
// manager; mapped and waited for.
Window OpenFullScreenWindow(Display* display, unsigned long rgb);
void CloseWindow(Display* display, Window window);
void ResizeWindow(Display* display, Window window, int width, int height);

using vorntest::SendDeleteWindow;

// Unmaps the window as another client does; true once the server has reported it
// unmapped and then mapped again, within the time.
bool UnmapAndSeeMappedAgain(Display* display, Window window, vorntest::Milliseconds timeout);

// The server's resource database (RESOURCE_MANAGER on the root, what xrdb writes);
// an empty text takes it away.
void SetServerResources(Display* display, const std::string& resources);

// Pointer input (XTest) at a point of a window.
void MovePointer(Display* display, Window window, int x, int y);
void PointerButton(Display* display, bool down);
void Click(Display* display, Window window, int x, int y);
void KeyWithShift(Display* display, const std::string& keysymName);

}  // namespace boxprobe
