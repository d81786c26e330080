// The floor: Xlib and GLX with the least work a window with a GL frame needs.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

#include "bench/peer_frame.h"

namespace {

// OpenGlxWindow fills this and main releases it by hand in reverse order; nothing is freed when it
// goes out of scope.
struct GlxWindow {
    Display* display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
    Atom deleteWindow = 0;
};

bool OpenGlxWindow(GlxWindow& out) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "peer_glx: cannot open the display\n");
        return false;
    }
    // GLX_RGBA and GLX_DOUBLEBUFFER are flags that take no value, GLX_DEPTH_SIZE takes the least
    // number of bits accepted, and None ends the list.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, peer::depthBits, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr) {
        std::fprintf(stderr, "peer_glx: no double-buffered RGBA visual\n");
        return false;
    }
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes = {};
    // The chosen visual may differ from the root window's, and a window cannot inherit a colormap
    // made for another visual, so it gets its own.
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    // StructureNotifyMask is what brings the ConfigureNotify events HandleEvent turns into
    // viewport changes.
    windowAttributes.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
    out.window = XCreateWindow(display, root, 0, 0, peer::windowWidth, peer::windowHeight, 0, visual->depth,
                               InputOutput, visual->visual, CWColormap | CWEventMask, &windowAttributes);
    // Registering this protocol makes the window manager send a ClientMessage on close instead of
    // cutting the connection.
    out.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, out.window, &out.deleteWindow, 1);
    XStoreName(display, out.window, "vorngl bench: raw GLX");
    XMapWindow(display, out.window);
    out.context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    if (out.context == nullptr || !glXMakeCurrent(display, out.window, out.context)) {
        std::fprintf(stderr, "peer_glx: cannot make a GL context current\n");
        return false;
    }
    out.display = display;
    return true;
}

// Returns false when the event ends the program.
bool HandleEvent(const GlxWindow& glx, XEvent& event) {
    switch (event.type) {
        case KeyPress:
            // Index 0 looks up the unshifted keysym, so Escape counts whatever modifiers are held.
            return XLookupKeysym(&event.xkey, 0) != XK_Escape;
        case ConfigureNotify:
            peer::ResizeViewport(event.xconfigure.width, event.xconfigure.height);
            return true;
        case ClientMessage:
            return static_cast<Atom>(event.xclient.data.l[0]) != glx.deleteWindow;
        default:
            return true;
    }
}

}  // namespace

int main() {
    GlxWindow glx;
    if (!OpenGlxWindow(glx)) {
        return 1;
    }
    peer::ResizeViewport(peer::windowWidth, peer::windowHeight);
    peer::InitRenderState();

    bool running = true;
    while (running) {
        // XNextEvent blocks on an empty queue, hence the XPending test. One event is taken per
        // pass and no frame is drawn until the queue is empty: three waiting events mean three
        // passes, then a frame.
        if (XPending(glx.display) > 0) {
            XEvent event;
            XNextEvent(glx.display, &event);
            running = HandleEvent(glx, event);
            continue;
        }
        peer::DrawFrame();
        glXSwapBuffers(glx.display, glx.window);
    }
    // The context is released before it is destroyed, and the connection closes last because the
    // calls before it need it.
    glXMakeCurrent(glx.display, None, nullptr);
    glXDestroyContext(glx.display, glx.context);
    XDestroyWindow(glx.display, glx.window);
    XCloseDisplay(glx.display);
    return 0;
}
