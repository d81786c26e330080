// MessageBoxW: a dialog window of its own, drawn with Xft and Render, with a
// modal loop that keeps feeding the program's other windows their events.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/fpu_control.h"
#include "platform/win32.h"
#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_properties.h"
#include "platform/decisions/message_box_choice.h"
#include "platform/decisions/message_box_layout.h"
#include "platform/decisions/message_box_text.h"
#include "platform/x11/display_modes/display_mode.h"
#include "platform/x11/input/input.h"
#include "platform/x11/input/keyboard.h"
#include "platform/x11/message_box/message_box_icon.h"
#include "platform/x11/message_box/message_box_look.h"
#include "platform/x11/screen_saver/screen_saver.h"
#include "platform/x11/visual/glx_preparation.h"
#include "platform/x11/windows/window_manager.h"
#include "platform/x11/windows/windows.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {
using namespace decisions;

namespace {

// The first GLX call loads the driver, which may change the floating-point control
// word; the program's own calls that may load it (window creation) put it back, and
// so does the box that loads it early.
void PrepareGlxKeepingFloatingPoint() {
    const FloatingPointControl savedControl = ReadFloatingPointControl();
    PreparedGlx();
    LoadFloatingPointControl(savedControl);
}

constexpr int eventWaitMilliseconds = 200;  // the longest wait between two screen-saver checks
// How long a window manager may take to say what an unmap of the box was (a
// minimise, or the box withdrawn by another client) before the box is mapped again.
constexpr std::chrono::milliseconds unmapVerdictWait(1000);
constexpr UINT defaultButtonShift = 8;     // MB_DEFBUTTON1..4: 0x000, 0x100, 0x200, 0x300

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

// The box's layout, measured with its font, at the desktop's scale.
BoxLayout LayOut(const BoxLook& look, const std::string& text, const std::string& caption, bool hasIcon,
                 const std::vector<BoxButton>& buttons, int screenWidth) {
    const BoxFont font{[&look](const std::string& piece) { return look.Measure(piece); }, look.LineHeight(),
                       look.Scale()};
    return LayOutBox(font, text, caption, hasIcon, buttons, screenWidth);
}

// ---------------------------------------------------------------------------
// One box on screen
// ---------------------------------------------------------------------------
class MessageBoxWindow {
public:
    MessageBoxWindow(Display* display, const BoxLook& look, BoxLayout layout, BoxIcon icon, BoxChoice choice)
        : display_(display), look_(look), layout_(std::move(layout)), icon_(icon), choice_(std::move(choice)) {}
    ~MessageBoxWindow() { Destroy(); }
    MessageBoxWindow(const MessageBoxWindow&) = delete;
    MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

    bool Create(const std::string& caption);
    int RunModalLoop();

private:
    void SetProperties(const std::string& caption, int x, int y);
    void SetAbove();
    void SetSizeHints(int x, int y);
    void Paint();
    bool WindowManagerRuns() const;
    void RequestFrameExtents();
    void CentreInFrame();
    void TakeFocus();
    void NoteHeldKeys();
    void NoteUnmap();
    void MapAgainUnlessMinimised();
    long WmState();
    void NoteKeysHeldAtFocus(const XKeymapEvent& keymap);
    int Handle(XEvent& event);
    int HandleKey(XKeyEvent& key);
    int HandleClientMessage(XClientMessageEvent& message);
    int ButtonAt(int x, int y) const;
    void PaintButton(size_t index);
    void Destroy();

    Display* display_;
    const BoxLook& look_;
    BoxLayout layout_;
    BoxIcon icon_;
    BoxChoice choice_;
    Window window_ = 0;
    Pixmap canvas_ = 0;  // the window's background: the server repaints exposures itself
    GC gc_ = nullptr;
    XftDraw* draw_ = nullptr;
    bool managed_ = false;  // a window manager runs: it frames, places and focuses the box
    bool mapped_ = false;
    bool destroyed_ = false;  // by another client
    // Unmapped by someone else, and not yet known whether as a minimise: since when.
    std::optional<std::chrono::steady_clock::time_point> unmappedSince_;
    int placedX_ = 0, placedY_ = 0;
    std::bitset<256> heldAtStart_;  // keys down when the box came up or last got the focus
};

bool MessageBoxWindow::Create(const std::string& caption) {
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    int screenWidth = 0, screenHeight = 0;
    CurrentScreenSize(&screenWidth, &screenHeight);

    ErrorTrap trap(display_);
    canvas_ = XCreatePixmap(display_, root, static_cast<unsigned>(layout_.width), static_cast<unsigned>(layout_.height),
                            static_cast<unsigned>(DefaultDepth(display_, screen)));
    gc_ = XCreateGC(display_, canvas_, 0, nullptr);
    draw_ = XftDrawCreate(display_, canvas_, DefaultVisual(display_, screen), DefaultColormap(display_, screen));
    Paint();

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = canvas_;
    attributes.event_mask =
        KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | FocusChangeMask |
        PropertyChangeMask | KeymapStateMask;
    int originX = 0, originY = 0;
    MonitorOrigin(&originX, &originY);  // centred on the program's monitor, as Win32 centres on the primary one
    const int x = originX + (screenWidth - layout_.width) / 2;
    const int y = originY + (screenHeight - layout_.height) / 2;
    window_ = XCreateWindow(display_, root, x, y, static_cast<unsigned>(layout_.width),
                            static_cast<unsigned>(layout_.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixmap | CWEventMask, &attributes);
    SetProperties(caption, x, y);
    managed_ = WindowManagerRuns();
    if (managed_) {
        RequestFrameExtents();
        CentreInFrame();
    }
    NoteHeldKeys();
    XMapRaised(display_, window_);
    return !trap.Failed();
}

void MessageBoxWindow::SetProperties(const std::string& caption, int x, int y) {
    SetTitle(display_, window_, caption, true);

    XClassHint classHint{const_cast<char*>("vorngl"), const_cast<char*>("MessageBox")};
    XSetClassHint(display_, window_, &classHint);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display_, window_, &hints);

    SetSizeHints(x, y);

    const Atom protocols[] = {AtomOf(display_, AtomName::WmDeleteWindow), AtomOf(display_, AtomName::NetWmPing)};
    XChangeProperty(display_, window_, AtomOf(display_, AtomName::WmProtocols), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(protocols), 2);
    const Atom dialogType = AtomOf(display_, AtomName::NetWmWindowTypeDialog);
    XChangeProperty(display_, window_, AtomOf(display_, AtomName::NetWmWindowType), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialogType), 1);
    SetAbove();
    SetProcessProperties(display_, window_);

    // Motif hints: move always; close only where the box can be dismissed (Win32
    // greys the close box of a Yes/No box); never resize, minimise or maximise.
    SetMotifHints(display_, window_, motifSetsFunctions | motifSetsDecorations,
                     motifFunctionMove | (choice_.CloseRequested() != 0 ? motifFunctionClose : 0),
                     motifDecorationBorder | motifDecorationTitle | motifDecorationMenu);
}

void MessageBoxWindow::SetAbove() {
    const Atom above = AtomOf(display_, AtomName::NetWmStateAbove);
    XChangeProperty(display_, window_, AtomOf(display_, AtomName::NetWmState), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
}

// Fixed size, placed by us; static gravity: the frame goes round the window where it is.
void MessageBoxWindow::SetSizeHints(int x, int y) {
    XSizeHints size{};
    size.flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
    size.x = x;  // read by window managers older than ICCCM 2
    size.y = y;
    size.min_width = size.max_width = layout_.width;
    size.min_height = size.max_height = layout_.height;
    size.win_gravity = StaticGravity;
    XSetWMNormalHints(display_, window_, &size);
    placedX_ = x;
    placedY_ = y;
}

void MessageBoxWindow::NoteHeldKeys() {
    char keys[32];
    XQueryKeymap(display_, keys);
    for (int code = 0; code < 256; ++code) heldAtStart_[static_cast<size_t>(code)] = (keys[code / 8] >> (code % 8)) & 1;
}

// The server tells the box which keys are down each time it gets the focus: each
// went down while the keyboard was elsewhere (the answer to another program's box,
// say, still held), and its repeats are no answer. A key held at the start but let
// go before the box had the focus sent its release to another window; without this
// it would stay "held" and its next press be no answer.
void MessageBoxWindow::NoteKeysHeldAtFocus(const XKeymapEvent& keymap) {
    // Keycodes start at 8: the server sends no first byte, and Xlib leaves it unset.
    for (int code = 8; code < 256; ++code) {
        heldAtStart_[static_cast<size_t>(code)] = ((keymap.key_vector[code / 8] >> (code % 8)) & 1) != 0;
    }
}

void MessageBoxWindow::Paint() {
    const BoxPalette& palette = look_.Palette();
    XSetForeground(display_, gc_, palette.window.pixel);
    XFillRectangle(display_, canvas_, gc_, 0, 0, static_cast<unsigned>(layout_.width),
                   static_cast<unsigned>(layout_.barTop));
    XSetForeground(display_, gc_, palette.bar.pixel);
    XFillRectangle(display_, canvas_, gc_, 0, layout_.barTop, static_cast<unsigned>(layout_.width),
                   static_cast<unsigned>(layout_.height - layout_.barTop));
    DrawBoxIcon(display_, canvas_, draw_ ? XftDrawPicture(draw_) : 0, gc_, icon_, layout_.icon.x, layout_.icon.y,
                look_.Scale());
    int y = layout_.textY;
    for (const std::string& line : layout_.lines) {
        look_.DrawText(draw_, canvas_, gc_, palette.text, layout_.textX, y, line);
        y += look_.LineHeight();
    }
    for (size_t i = 0; i < layout_.buttons.size(); ++i) PaintButton(i);
    if (window_ != 0) XClearWindow(display_, window_);
}

void MessageBoxWindow::PaintButton(size_t index) {
    const BoxPalette& palette = look_.Palette();
    const BoxRect& area = layout_.buttons[index];
    const bool focused = static_cast<int>(index) == choice_.Focused();
    const bool pressed = static_cast<int>(index) == choice_.Pressed();
    const unsigned width = static_cast<unsigned>(area.width), height = static_cast<unsigned>(area.height);

    const auto px = [this](int length) { return look_.Scaled(length); };

    XSetForeground(display_, gc_, (focused ? palette.accent : palette.buttonBorder).pixel);
    XFillRectangle(display_, canvas_, gc_, area.x, area.y, width, height);
    const int border = px(focused ? 2 : 1);
    XSetForeground(display_, gc_, (pressed ? palette.buttonPressed : palette.buttonFace).pixel);
    XFillRectangle(display_, canvas_, gc_, area.x + border, area.y + border, width - 2 * border, height - 2 * border);
    if (focused) {  // the dotted focus rectangle, its dots a line wide
        const int line = px(1), inset = px(4);
        XSetForeground(display_, gc_, palette.text.pixel);
        XSetLineAttributes(display_, gc_, static_cast<unsigned>(line), LineOnOffDash, CapButt, JoinMiter);
        const char dashes[] = {static_cast<char>(line), static_cast<char>(line)};
        XSetDashes(display_, gc_, 0, dashes, 2);
        // A wide line is centred on its path: the path runs half a line inside the inset.
        const int path = inset + line / 2;
        XDrawRectangle(display_, canvas_, gc_, area.x + path, area.y + path, width - 2 * inset - line,
                       height - 2 * inset - line);
        XSetLineAttributes(display_, gc_, 1, LineSolid, CapButt, JoinMiter);
    }

    const BoxButton& button = choice_.Buttons()[index];
    const int labelWidth = look_.Measure(button.label);
    const int labelX = area.x + (area.width - labelWidth) / 2;
    const int labelY = area.y + (area.height - look_.Ascent() - look_.Descent()) / 2;
    look_.DrawText(draw_, canvas_, gc_, palette.text, labelX, labelY, button.label);
    if (button.mnemonic != 0) {  // underline the letter that chooses the button
        const int letterWidth = look_.Measure(button.label.substr(0, 1));
        XSetForeground(display_, gc_, palette.text.pixel);
        XFillRectangle(display_, canvas_, gc_, labelX, labelY + look_.Ascent() + px(1),
                       static_cast<unsigned>(letterWidth), static_cast<unsigned>(px(1)));
    }
}

bool MessageBoxWindow::WindowManagerRuns() const { return x11::WindowManagerRuns(); }

Bool IsFrameExtentsNotify(Display*, XEvent* event, XPointer frameExtentsOf) {
    const auto* wanted = reinterpret_cast<const Atom*>(frameExtentsOf);  // {window, atom}
    return event->type == PropertyNotify && event->xproperty.window == wanted[0] && event->xproperty.atom == wanted[1];
}

// The window manager's frame is what the user sees as the box: centre that. A
// window manager that follows EWMH tells the frame's size before the box is mapped.
void MessageBoxWindow::RequestFrameExtents() {
    constexpr int answerMilliseconds = 250;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window_;
    request.xclient.message_type = AtomOf(display_, AtomName::NetRequestFrameExtents);
    request.xclient.format = 32;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(display_);
    Atom wanted[2] = {window_, AtomOf(display_, AtomName::NetFrameExtents)};
    XEvent answer;
    for (int waited = 0; waited < answerMilliseconds; waited += 5) {
        if (XCheckIfEvent(display_, &answer, IsFrameExtentsNotify, reinterpret_cast<XPointer>(wanted))) return;
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, 5);
    }
}

// A window manager too busy to answer in time has set the extents by the time it
// maps the box; then the box moves once.
void MessageBoxWindow::CentreInFrame() {
    const std::optional<std::vector<long>> frame =
        ReadLongProperty(display_, window_, AtomOf(display_, AtomName::NetFrameExtents), XA_CARDINAL, 4);
    if (frame && frame->size() == 4) {
        const long* extents = frame->data();  // left, right, top, bottom
        int screenWidth = 0, screenHeight = 0;
        CurrentScreenSize(&screenWidth, &screenHeight);
        const int frameWidth = layout_.width + static_cast<int>(extents[0] + extents[1]);
        const int frameHeight = layout_.height + static_cast<int>(extents[2] + extents[3]);
        int originX = 0, originY = 0;
        MonitorOrigin(&originX, &originY);
        const int x = originX + (screenWidth - frameWidth) / 2 + static_cast<int>(extents[0]);
        const int y = originY + (screenHeight - frameHeight) / 2 + static_cast<int>(extents[2]);
        if (x != placedX_ || y != placedY_) {
            XMoveWindow(display_, window_, x, y);
            SetSizeHints(x, y);
        }
    }
}

// Without a window manager nobody gives a new window the focus; with one, ask it
// as a client should, and set it ourselves too in case it keeps focus elsewhere.
void MessageBoxWindow::TakeFocus() {
    if (managed_) {
        RequestActivation(display_, window_);
    }
    ErrorTrap trap(display_);  // the window may be unmapped again already
    XRaiseWindow(display_, window_);
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
}

// ICCCM's state of the box, which the window manager keeps: WithdrawnState when it
// has none (it no longer manages the box).
long MessageBoxWindow::WmState() {
    const Atom wmState = AtomOf(display_, AtomName::WmState);
    const std::optional<std::vector<long>> state = ReadLongProperty(display_, window_, wmState, wmState, 2);
    return state && !state->empty() ? state->front() : WithdrawnState;
}

// Win32 has no such thing as a box hidden by another program, and a box nobody sees
// waits for ever: it goes back on screen, unless the user minimised it through the
// window manager (which openbox offers on every window).
void MessageBoxWindow::NoteUnmap() {
    mapped_ = false;
    unmappedSince_ = std::chrono::steady_clock::now();
    MapAgainUnlessMinimised();
}

// A window manager that lets go of the box withdraws it (WM_STATE Withdrawn, or
// gone) and may clear the state the box asked for, as openbox does; one that
// minimises it says Iconic, before or after the unmap. Until it has said either,
// the box waits, and at most unmapVerdictWait.
void MessageBoxWindow::MapAgainUnlessMinimised() {
    if (!unmappedSince_) return;
    if (WindowManagerRuns()) {
        const long state = WmState();
        if (state == IconicState) {
            unmappedSince_.reset();
            return;
        }
        const bool verdictDue = std::chrono::steady_clock::now() - *unmappedSince_ >= unmapVerdictWait;
        if (state != WithdrawnState && !verdictDue) return;
    }
    unmappedSince_.reset();
    ErrorTrap trap(display_);  // the window may be going
    SetAbove();
    XMapRaised(display_, window_);
}

int MessageBoxWindow::ButtonAt(int x, int y) const { return decisions::ButtonAt(layout_, x, y); }

int MessageBoxWindow::HandleKey(XKeyEvent& key) {
    const size_t code = key.keycode & 0xFF;
    if (key.type == KeyRelease) {
        heldAtStart_[code] = false;
        return 0;
    }
    // A key held since before the box (the answer to the box before, say) repeats
    // into this one: it is no answer until it has been let go and pressed again.
    if (heldAtStart_[code]) return 0;
    KeySym keysym = NoSymbol;
    char ignored[8];
    XLookupString(&key, ignored, sizeof(ignored), &keysym, nullptr);
    const int focusBefore = choice_.Focused();
    const int answer = choice_.Type(ClassifyKey(keysym, (key.state & ShiftMask) != 0, VirtualKeyOfEvent(key)));
    if (answer == 0 && choice_.Focused() != focusBefore) Paint();
    return answer;
}

int MessageBoxWindow::HandleClientMessage(XClientMessageEvent& message) {
    if (message.message_type != AtomOf(display_, AtomName::WmProtocols) || message.format != 32) return 0;
    const Atom protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == AtomOf(display_, AtomName::NetWmPing)) {
        XEvent reply{};
        reply.xclient = message;
        reply.xclient.window = DefaultRootWindow(display_);
        XSendEvent(display_, reply.xclient.window, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
        return 0;
    }
    // The hints above offer no close where Win32 greys it; a window manager that
    // ignores them still closes with the safe answer, not with nothing.
    return protocol == AtomOf(display_, AtomName::WmDeleteWindow) ? choice_.ForcedCloseAnswer() : 0;
}

int MessageBoxWindow::Handle(XEvent& event) {
    switch (event.type) {
        case MapNotify:
            mapped_ = true;
            unmappedSince_.reset();
            if (managed_) CentreInFrame();
            TakeFocus();
            return 0;
        case UnmapNotify:
            NoteUnmap();
            return 0;
        case ReparentNotify:  // a window manager's frame taken away, or one starting
            MapAgainUnlessMinimised();
            return 0;
        case PropertyNotify:
            if (event.xproperty.atom == AtomOf(display_, AtomName::WmState)) MapAgainUnlessMinimised();
            return 0;
        case DestroyNotify:
            destroyed_ = true;
            return 0;
        case KeyPress:
        case KeyRelease:
            return HandleKey(event.xkey);
        case KeymapNotify:
            NoteKeysHeldAtFocus(event.xkeymap);
            return 0;
        case ButtonPress:
            if (event.xbutton.button != Button1) return 0;
            choice_.PointerDown(ButtonAt(event.xbutton.x, event.xbutton.y));
            Paint();
            return 0;
        case ButtonRelease: {
            if (event.xbutton.button != Button1) return 0;
            const int answer = choice_.PointerUp(ButtonAt(event.xbutton.x, event.xbutton.y));
            if (answer == 0) Paint();
            return answer;
        }
        case ClientMessage:
            return HandleClientMessage(event.xclient);
        default:
            return 0;
    }
}

int MessageBoxWindow::RunModalLoop() {
    bool keymapIsTheBoxs = false;
    while (true) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // A keymap names no window: it belongs to the window of the FocusIn before it.
            if (event.type == FocusIn) keymapIsTheBoxs = event.xfocus.window == window_;
            const bool forTheBox = event.type == KeymapNotify
                                       ? keymapIsTheBoxs
                                       : event.type != GenericEvent && event.xany.window == window_;
            if (forTheBox) {
                NoteEventTime(event);
                if (const int answer = Handle(event)) return answer;
                if (destroyed_) return 0;  // as Win32's box answers when it is destroyed
            } else {
                DeliverEvent(event);  // the program's own windows keep getting their messages
            }
        }
        DispatchQueuedMessages();  // as Win32's modal loop takes the program's posted messages
        PollScreenSaver();
        MapAgainUnlessMinimised();
        // The user takes longer to answer than GLX to get ready for the window
        // that usually follows; once the box is up, nothing else is waiting.
        if (mapped_) PrepareGlxKeepingFloatingPoint();
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, eventWaitMilliseconds);
    }
}

Bool IsEventFor(Display*, XEvent* event, XPointer window) {
    return event->type != GenericEvent && event->xany.window == *reinterpret_cast<Window*>(window);
}

void MessageBoxWindow::Destroy() {
    if (draw_ != nullptr) XftDrawDestroy(draw_);
    draw_ = nullptr;
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    gc_ = nullptr;
    if (window_ != 0) {
        if (!destroyed_) XDestroyWindow(display_, window_);
        XSync(display_, False);
        // What is still queued for the box would reach the program's windows later.
        XEvent stale;
        while (XCheckIfEvent(display_, &stale, IsEventFor, reinterpret_cast<XPointer>(&window_))) {
        }
    }
    window_ = 0;
    if (canvas_ != 0) XFreePixmap(display_, canvas_);
    canvas_ = 0;
}

void WriteToStandardError(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::string textUtf8 = Utf16ToUtf8(text);
    const std::string captionUtf8 = caption != nullptr ? Utf16ToUtf8(caption) : "Error";  // Win32's default caption
    std::vector<BoxButton> buttons = ButtonsForType(type);
    if (buttons.empty()) return 0;

    Display* display = Connection();
    if (display == nullptr) {
        WriteToStandardError(captionUtf8, textUtf8);  // so that a start without a display says why
        return 0;
    }
    const BoxLook* look = BoxLook::For(display);
    if (look == nullptr) {
        WriteToStandardError(captionUtf8, textUtf8);
        return 0;
    }
    int screenWidth = 0, screenHeight = 0;
    CurrentScreenSize(&screenWidth, &screenHeight);
    const BoxIcon icon = IconForType(type);
    BoxLayout layout = LayOut(*look, textUtf8, captionUtf8, icon != BoxIcon::NoIcon, buttons, screenWidth);
    BoxChoice choice(std::move(buttons), static_cast<int>((type >> defaultButtonShift) & 0xF));

    // A box with no owner takes the activation and the focus from the program's
    // window while it is up and gives them back when answered, inside the call, as
    // on Win32: the window procedure need not wait for the X server's focus events.
    HWND wasActive = nullptr;
    int answer = 0;
    {
        MessageBoxWindow box(display, *look, std::move(layout), icon, std::move(choice));
        if (!box.Create(captionUtf8)) return 0;
        CloseKeyboardGap();
        wasActive = DeactivateForModalBox();
        answer = box.RunModalLoop();
    }
    ReactivateAfterModalBox(wasActive);
    return answer;
}

}  // namespace x11
