/*
 * Reads and steers windows over a connection that the caller owns. Titles and other properties go
 * through one reader that turns them into text; searches walk the window tree down from the root,
 * and TopLevelOf walks it up. Requests to close or activate are sent as client messages, followed
 * by a sync so that the server has them on return. A window can vanish between two calls, so the
 * queries treat a failed Xlib call as "nothing there"; this relies on an X error handler that does
 * not end the process, such as the one XServer::Start installs.
 */
#include "harness/window_inspection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "harness/child_process.h"

namespace vorntest {

namespace {

// Text comes back as it is, and 32-bit items as decimals joined by commas, so the two values 1 and
// 0 read "1,0". An absent property, an empty one and one of 16-bit items all give "".
std::string TextProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units: at most 65536 of them, or 262144 bytes, are read.
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) != Success ||
        data == nullptr) {
        return "";
    }
    std::string text;
    if (format == 8) {
        text.assign(reinterpret_cast<char*>(data), count);
    } else if (format == 32) {
        // Xlib hands over 32-bit items as an array of long, which has 8 bytes an item on 64-bit
        // Linux.
        const long* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (i) text += ",";
            text += std::to_string(static_cast<unsigned long>(values[i]));
        }
    }
    XFree(data);
    return text;
}

std::string WindowTitle(Display* display, Window window) {
    std::string title = TextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False));
    if (title.empty()) title = TextProperty(display, window, XA_WM_NAME);
    return title;
}

// Collects the windows with this title below parent, topmost first.
void SearchTitle(Display* display, Window parent, const std::string& title, int depth, std::vector<Window>* found) {
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    // A window that has gone since its parent was listed adds nothing, and the search goes on.
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return;
    // XQueryTree lists children from bottom to top, hence the backward walk. With three children i
    // takes 2, 1, 0; with none the loop ends before the unsigned i could wrap.
    for (unsigned int i = count; i-- > 0;) {  // topmost first
        if (WindowTitle(display, children[i]) == title) {
            // A match is not searched further, so an inner window with the same title is not
            // reported as well.
            found->push_back(children[i]);
        } else if (depth > 0) {
            SearchTitle(display, children[i], title, depth - 1, found);
        }
    }
    if (children) XFree(children);
}

}  // namespace

std::vector<Window> FindWindowsByTitle(Display* display, const std::string& title) {
    XSync(display, False);
    std::vector<Window> found;
    // A depth of 3 reaches four levels: the root's children and three generations below them,
    // enough to look inside frames.
    SearchTitle(display, DefaultRootWindow(display), title, 3, &found);
    return found;
}

Window FindWindowByTitle(Display* display, const std::string& title) {
    const std::vector<Window> found = FindWindowsByTitle(display, title);
    return found.empty() ? 0 : found.front();
}

// The lookup is repeated on each poll, as the window may be replaced meanwhile. On timeout the
// last result is returned, so a window that exists but is not viewable comes back too; 0 means
// none had the title.
Window WaitForWindow(Display* display, const std::string& title, Milliseconds timeout) {
    Window found = 0;
    WaitUntil([&] { return (found = FindWindowByTitle(display, title)) != 0 && IsWindowViewable(display, found); }, timeout);
    return found;
}

bool IsWindowViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    // IsViewable needs the window and its ancestors to be mapped; a mapped window in an unmapped
    // frame does not count.
    return window != 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

Window FocusedWindow(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

namespace {
// The server's time now: the stamp of a PropertyNotify that a zero-length change of a
// property of a window made for the purpose brings.
Time ServerTime(Display* display) {
    XSetWindowAttributes attributes = {};
    // The event is selected as the window is created, so the notice of the change below cannot be
    // missed.
    attributes.event_mask = PropertyChangeMask;
    const Window probe = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent,
                                       InputOnly, CopyFromParent, CWEventMask, &attributes);
    const unsigned char nothing = 0;
    // Appending zero bytes alters nothing, yet the server still reports it with its time.
    XChangeProperty(display, probe, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    // This blocks until the probe's event arrives and leaves events for other windows in the
    // queue.
    XWindowEvent(display, probe, PropertyChangeMask, &event);
    XDestroyWindow(display, probe);
    XSync(display, False);
    return event.xproperty.time;
}

constexpr long sourceIsPager = 2;  // a user's request through the desktop, obeyed at once

// A request to the window manager, as EWMH has clients send them: to the root.
void SendToWindowManager(Display* display, Window window, const char* messageType, long first, long second) {
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, messageType, False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = first;
    request.xclient.data.l[1] = second;
    // The event goes to the root, where the window manager has selected these masks; the window
    // meant is named inside the event.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XSync(display, False);
}
}  // namespace

void AskWindowManagerToClose(Display* display, Window window) {
    SendToWindowManager(display, window, "_NET_CLOSE_WINDOW", static_cast<long>(ServerTime(display)), sourceIsPager);
}

void AskWindowManagerToActivate(Display* display, Window window) {
    // This message has the source first and the time second, the reverse of _NET_CLOSE_WINDOW
    // above.
    SendToWindowManager(display, window, "_NET_ACTIVE_WINDOW", sourceIsPager, CurrentTime);
}

void SendDeleteWindow(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask delivers the message to the client that created the window, whatever
    // events it selected, without the window manager taking part.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

Window TopLevelOf(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    while (XQueryTree(display, window, &root, &parent, &children, &count)) {
        if (children) XFree(children);
        // The parent is 0 when the window is the root itself. If the window vanishes, the loop
        // ends with the last one reached.
        if (parent == root || parent == 0) return window;
        window = parent;
    }
    return window;
}

Geometry WindowGeometry(Display* display, Window window) {
    Geometry geometry;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return geometry;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, often a frame, so the position is
    // translated: a client at (4, 24) in a borderless frame at (100, 100) gives (104, 124).
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    return geometry;
}

std::string WindowProperty(Display* display, Window window, const std::string& property) {
    return TextProperty(display, window, XInternAtom(display, property.c_str(), False));
}

}  // namespace vorntest
