// MessageBoxW: a toplevel of its own, drawn into shared memory with cairo at the
// scale of the output it is on (a fractional one through wp_fractional_scale_v1 and
// a viewport where offered), laid out and answered as the X11 layer's box is, with a
// modal loop that keeps delivering the program's messages while it waits.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/decisions/descriptor_shortage.h"
#include "platform/decisions/message_box_choice.h"
#include "platform/decisions/message_box_layout.h"
#include "platform/decisions/utf16_text.h"
#include "platform/wayland/connection/connection.h"
#include "platform/wayland/input/input.h"
#include "platform/wayland/message_box/box_text.h"
#include "platform/wayland/message_box/message_box.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/libdecor_calls.h"
#include "platform/wayland/windows/windows.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <cairo.h>

namespace wayland {
namespace {

using decisions::BoxButton;
using decisions::BoxChoice;
using decisions::BoxIcon;
using decisions::BoxLayout;

constexpr auto eventWait = std::chrono::milliseconds(200);
constexpr UINT defaultButtonShift = 8;  // MB_DEFBUTTON1..4: 0x000, 0x100, 0x200, 0x300

struct Rgb {
    double red, green, blue;
};
Rgb FromBytes(unsigned red, unsigned green, unsigned blue) { return {red / 255.0, green / 255.0, blue / 255.0}; }
// The X11 layer's palette.
const Rgb windowColour = FromBytes(0xFF, 0xFF, 0xFF);
const Rgb barColour = FromBytes(0xF0, 0xF0, 0xF0);
const Rgb textColour = FromBytes(0x00, 0x00, 0x00);
const Rgb buttonFace = FromBytes(0xE1, 0xE1, 0xE1);
const Rgb buttonPressed = FromBytes(0xCC, 0xE4, 0xF7);
const Rgb buttonBorder = FromBytes(0xAD, 0xAD, 0xAD);
const Rgb accent = FromBytes(0x00, 0x78, 0xD7);
const Rgb errorRed = FromBytes(0xE8, 0x11, 0x23);
const Rgb warningYellow = FromBytes(0xFF, 0xC8, 0x3D);
const Rgb informationBlue = FromBytes(0x1C, 0x6F, 0xD6);

void SetColour(cairo_t* cairo, const Rgb& colour) { cairo_set_source_rgb(cairo, colour.red, colour.green, colour.blue); }

// A red disc with a white cross, a yellow triangle with "!", a blue disc with "?" or "i".
void DrawIcon(cairo_t* cairo, BoxIcon icon, int x, int y) {
    if (icon == BoxIcon::NoIcon) return;
    const double size = decisions::boxIconSize, middle = size / 2;
    cairo_save(cairo);
    cairo_translate(cairo, x, y);
    if (icon == BoxIcon::Warning) {
        SetColour(cairo, warningYellow);
        cairo_move_to(cairo, middle, 1);
        cairo_line_to(cairo, size - 1, size - 2);
        cairo_line_to(cairo, 1, size - 2);
        cairo_close_path(cairo);
        cairo_fill(cairo);
        SetColour(cairo, textColour);
        cairo_rectangle(cairo, middle - 1.5, 10, 3, 11);
        cairo_rectangle(cairo, middle - 1.5, 23, 3, 3);
        cairo_fill(cairo);
    } else {
        SetColour(cairo, icon == BoxIcon::Error ? errorRed : informationBlue);
        cairo_arc(cairo, middle, middle, middle - 1, 0, 2 * M_PI);
        cairo_fill(cairo);
        cairo_set_source_rgb(cairo, 1, 1, 1);
        if (icon == BoxIcon::Error) {
            cairo_set_line_width(cairo, 3);
            cairo_move_to(cairo, 10, 10);
            cairo_line_to(cairo, size - 10, size - 10);
            cairo_move_to(cairo, size - 10, 10);
            cairo_line_to(cairo, 10, size - 10);
            cairo_stroke(cairo);
        } else if (icon == BoxIcon::Information) {
            cairo_rectangle(cairo, middle - 2, 13, 4, 12);
            cairo_arc(cairo, middle, 8.5, 2.5, 0, 2 * M_PI);
            cairo_fill(cairo);
        } else {  // the question mark: a hook, its stem and its dot
            cairo_set_line_width(cairo, 3.5);
            cairo_arc(cairo, middle, 12, 5, M_PI, 2.25 * M_PI);
            cairo_line_to(cairo, middle, 19);
            cairo_stroke(cairo);
            cairo_arc(cairo, middle, 24.5, 2.2, 0, 2 * M_PI);
            cairo_fill(cairo);
        }
    }
    cairo_restore(cairo);
}

// A buffer in shared memory the compositor reads the box from.
struct BoxBuffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;  // in the buffer's pixels
};

// Null with the reason in `why` when the process is out of memory or descriptors:
// the pool's descriptor is duplicated again when the request is sent, and a send
// that cannot would end the connection.
BoxBuffer MakeBuffer(int width, int height, std::string* why) {
    BoxBuffer made;
    const int stride = width * 4;
    made.bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("vorngl-box", MFD_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return BoxBuffer{};
    }
    const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    void* mapped = MAP_FAILED;
    if (spare >= 0 && ftruncate(fd, static_cast<off_t>(made.bytes)) == 0) {
        mapped = mmap(nullptr, made.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (mapped == MAP_FAILED) {
        *why = std::strerror(errno);
        if (spare >= 0) close(spare);
        close(fd);
        return BoxBuffer{};
    }
    close(spare);
    made.pixels = mapped;
    made.width = width;
    made.height = height;
    wl_shm_pool* pool = wl_shm_create_pool(Connection().shm, fd, static_cast<int32_t>(made.bytes));
    made.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return made;
}

void FreeBuffer(BoxBuffer& buffer) {
    if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
    if (buffer.pixels != nullptr) munmap(buffer.pixels, buffer.bytes);
    buffer = BoxBuffer{};
}

class WaylandBox;
WaylandBox* boxUp = nullptr;  // the box whose modal loop runs

class WaylandBox {
public:
    WaylandBox(const BoxText& text, BoxLayout layout, BoxIcon icon, BoxChoice choice)
        : text_(text), layout_(std::move(layout)), icon_(icon), choice_(std::move(choice)) {}
    ~WaylandBox() { Destroy(); }
    WaylandBox(const WaylandBox&) = delete;
    WaylandBox& operator=(const WaylandBox&) = delete;

    // False, with the reason in `why`, when the box's first picture cannot be made.
    bool Create(const std::string& caption, HWND owner, std::string* why);
    int RunModalLoop();

    bool Owns(wl_surface* surface) const { return surface != nullptr && surface == surface_; }
    // Every key held as the box gets the keyboard went down elsewhere; one released
    // while the keyboard was away is held no more.
    void GetsKeyboard(const std::vector<std::uint32_t>& held) { heldAtStart_ = {held.begin(), held.end()}; }
    void Key(std::uint32_t evdev, std::uint32_t keysym, WPARAM virtualKey, bool shift, bool pressed);
    void PointerButton(int x, int y, bool pressed);

    static void Configure(void* data, xdg_surface* shellSurface, std::uint32_t serial);
    static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states);
    static void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
    static void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
    static void ToplevelClose(void* data, xdg_toplevel*);
    static void FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
    static void FrameClose(libdecor_frame*, void* data) { ToplevelClose(data, nullptr); }
    static void FrameCommit(libdecor_frame*, void* data) { wl_surface_commit(static_cast<WaylandBox*>(data)->surface_); }
    static void FrameDismissPopup(libdecor_frame*, const char*, void*) {}
    static void SurfaceEnter(void* data, wl_surface*, wl_output* output);
    static void SurfaceLeave(void* data, wl_surface*, wl_output* output);
    static void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale);

private:
    void MakeFrame(const std::string& caption, HWND owner);
    void Force(bool forced, int width, int height);
    void Shown();
    void Paint();
    void PaintButton(cairo_t* cairo, std::size_t index) const;
    void Destroy();
    void StartFractionalScale();
    struct PixelSize {
        int width, height;
    };
    bool Fractional() const;
    PixelSize PixelSizeOf(int width, int height) const;
    // Device pixels a box unit, in 120ths (wp_fractional_scale_v1's unit).
    int ScaleInOneTwentieths() const;

    const BoxText& text_;
    BoxLayout layout_;
    BoxIcon icon_;
    BoxChoice choice_;
    wl_surface* surface_ = nullptr;
    xdg_surface* shellSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    libdecor_frame* frame_ = nullptr;
    BoxBuffer buffer_;
    int scale_ = 120;  // in 120ths, as last painted
    std::vector<wl_output*> outputs_;  // the outputs the box is on
    wp_fractional_scale_v1* fractionalScale_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    int preferredScale_ = 0;  // in 120ths, 0 until the compositor says
    // The area the compositor forces on the box (a kiosk maximises every window);
    // the box's own size where it forces none. The box is drawn in its middle.
    int areaWidth_ = 0, areaHeight_ = 0;
    int drawnAreaWidth_ = 0, drawnAreaHeight_ = 0;
    int Left() const { return (areaWidth_ - layout_.width) / 2; }
    int Top() const { return (areaHeight_ - layout_.height) / 2; }
    bool configured_ = false;
    bool bufferAttached_ = false;
    int answer_ = 0;
    std::set<std::uint32_t> heldAtStart_;  // keys already down when the box last got the keyboard
};

const xdg_surface_listener boxSurfaceListener = {&WaylandBox::Configure};
const wl_surface_listener boxOutputListener = {&WaylandBox::SurfaceEnter, &WaylandBox::SurfaceLeave};
const wp_fractional_scale_v1_listener fractionalScaleListener = {&WaylandBox::PreferredScale};

bool HasState(const wl_array* states, std::uint32_t wanted) {
    const std::uint32_t* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i) {
        if (state[i] == wanted) return true;
    }
    return false;
}

bool WaylandBox::Create(const std::string& caption, HWND owner, std::string* why) {
    Globals& connection = Connection();
    // Made before anything is shown: a box mapped without a picture would wait
    // for an answer to a question nobody sees.
    scale_ = ScaleInOneTwentieths();
    const PixelSize size = PixelSizeOf(layout_.width, layout_.height);
    buffer_ = MakeBuffer(size.width, size.height, why);
    if (buffer_.buffer == nullptr) return false;
    surface_ = wl_compositor_create_surface(connection.compositor);
    wl_surface_add_listener(surface_, &boxOutputListener, this);
    StartFractionalScale();
    if (ClientSideDecorations() != nullptr) {
        MakeFrame(caption, owner);
        wl_display_flush(connection.display);
        return true;
    }
    shellSurface_ = xdg_wm_base_get_xdg_surface(connection.shell, surface_);
    xdg_surface_add_listener(shellSurface_, &boxSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(shellSurface_);
    static const xdg_toplevel_listener toplevelListener = {&WaylandBox::ToplevelConfigure, &WaylandBox::ToplevelClose,
                                                           &WaylandBox::ToplevelBounds,
                                                           &WaylandBox::ToplevelCapabilities};
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, caption.c_str());
    xdg_toplevel_set_app_id(toplevel_, "vorngl");
    if (WindowRecord* ownerRecord = FindWindow(owner)) {
        if (ownerRecord->toplevel != nullptr) xdg_toplevel_set_parent(toplevel_, ownerRecord->toplevel);
    }
    // A fixed size: a compositor that tiles floats such a toplevel, as a dialog.
    xdg_toplevel_set_min_size(toplevel_, layout_.width, layout_.height);
    xdg_toplevel_set_max_size(toplevel_, layout_.width, layout_.height);
    if (connection.decorations != nullptr) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(connection.decorations, toplevel_);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(surface_);
    wl_display_flush(connection.display);
    return true;
}

// The same fixed size and parent as a bare toplevel's, with libdecor's title bar.
void WaylandBox::MakeFrame(const std::string& caption, HWND owner) {
    static libdecor_frame_interface events = [] {
        libdecor_frame_interface made{};
        made.configure = &WaylandBox::FrameConfigure;
        made.close = &WaylandBox::FrameClose;
        made.commit = &WaylandBox::FrameCommit;
        made.dismiss_popup = &WaylandBox::FrameDismissPopup;
        return made;
    }();
    frame_ = Libdecor().libdecor_decorate(ClientSideDecorations(), surface_, &events, this);
    Libdecor().libdecor_frame_set_title(frame_, caption.c_str());
    Libdecor().libdecor_frame_set_app_id(frame_, "vorngl");
    if (WindowRecord* ownerRecord = FindWindow(owner)) {
        if (ownerRecord->frame != nullptr) Libdecor().libdecor_frame_set_parent(frame_, ownerRecord->frame);
    }
    Libdecor().libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_RESIZE);
    Libdecor().libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_FULLSCREEN);
    Libdecor().libdecor_frame_set_min_content_size(frame_, layout_.width, layout_.height);
    Libdecor().libdecor_frame_set_max_content_size(frame_, layout_.width, layout_.height);
    Libdecor().libdecor_frame_map(frame_);
}

// A compositor that scales an output by a fraction says the box's scale itself; the
// box is then drawn at exactly that many pixels and shown through a viewport at its
// own size, where a whole scale would be drawn larger and shrunk (soft text).
void WaylandBox::StartFractionalScale() {
    Globals& connection = Connection();
    if (connection.fractionalScale == nullptr || connection.viewporter == nullptr) return;
    fractionalScale_ = wp_fractional_scale_manager_v1_get_fractional_scale(connection.fractionalScale, surface_);
    wp_fractional_scale_v1_add_listener(fractionalScale_, &fractionalScaleListener, this);
    viewport_ = wp_viewporter_get_viewport(connection.viewporter, surface_);
}

int WaylandBox::ScaleInOneTwentieths() const {
    if (preferredScale_ > 0) return preferredScale_;
    int scale = 0;
    for (wl_output* output : outputs_) {
        if (const Output* known = FindOutput(output)) scale = std::max(scale, known->scale);
    }
    return 120 * (scale > 0 ? scale : std::max(1, ProgramOutputScale()));
}

// A whole scale is the buffer's own; a fraction needs the viewport.
bool WaylandBox::Fractional() const { return viewport_ != nullptr && scale_ % 120 != 0; }

// The buffer for an area of box units at the scale in force: at a fraction, the
// area's size rounded as the protocol says (half away from zero).
WaylandBox::PixelSize WaylandBox::PixelSizeOf(int width, int height) const {
    if (Fractional()) return PixelSize{(width * scale_ + 60) / 120, (height * scale_ + 60) / 120};
    const int wholeScale = std::max(1, scale_ / 120);
    return PixelSize{width * wholeScale, height * wholeScale};
}

// The output the box is on is the program's until a window enters one: before the
// first window, the fullscreen one goes where the question was asked.
void WaylandBox::SurfaceEnter(void* data, wl_surface*, wl_output* output) {
    WaylandBox* box = static_cast<WaylandBox*>(data);
    if (FindOutput(output) == nullptr) return;
    box->outputs_.push_back(output);
    ProgramEnteredOutput(output);
    if (box->configured_ && box->ScaleInOneTwentieths() != box->scale_) box->Paint();
}

void WaylandBox::SurfaceLeave(void* data, wl_surface*, wl_output* output) {
    WaylandBox* box = static_cast<WaylandBox*>(data);
    box->outputs_.erase(std::remove(box->outputs_.begin(), box->outputs_.end(), output), box->outputs_.end());
    if (box->configured_ && box->ScaleInOneTwentieths() != box->scale_) box->Paint();
}

void WaylandBox::PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    WaylandBox* box = static_cast<WaylandBox*>(data);
    box->preferredScale_ = static_cast<int>(scale);
    if (box->configured_ && box->ScaleInOneTwentieths() != box->scale_) box->Paint();
}

// A maximised or fullscreen configure of a size must be taken (xdg-shell): the box
// then fills that area, drawn in its middle; any other keeps the box's own size.
void WaylandBox::Force(bool forced, int width, int height) {
    const bool sized = forced && width > 0 && height > 0;
    areaWidth_ = sized ? std::max(width, layout_.width) : layout_.width;
    areaHeight_ = sized ? std::max(height, layout_.height) : layout_.height;
}

void WaylandBox::ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    const bool forced = HasState(states, XDG_TOPLEVEL_STATE_MAXIMIZED) || HasState(states, XDG_TOPLEVEL_STATE_FULLSCREEN);
    static_cast<WaylandBox*>(data)->Force(forced, width, height);
}

void WaylandBox::FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    WaylandBox* box = static_cast<WaylandBox*>(data);
    libdecor_window_state windowState = LIBDECOR_WINDOW_STATE_NONE;
    int width = 0, height = 0;
    const bool forced = Libdecor().libdecor_configuration_get_window_state(configuration, &windowState) &&
                        (windowState & (LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN)) != 0 &&
                        Libdecor().libdecor_configuration_get_content_size(configuration, frame, &width, &height);
    box->Force(forced, width, height);
    libdecor_state* state = Libdecor().libdecor_state_new(box->areaWidth_, box->areaHeight_);
    Libdecor().libdecor_frame_commit(frame, state, configuration);
    Libdecor().libdecor_state_free(state);
    box->Shown();
}

void WaylandBox::Configure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    xdg_surface_ack_configure(shellSurface, serial);
    static_cast<WaylandBox*>(data)->Shown();
}

// Each configure: painted again when first shown or at a new scale, else committed.
void WaylandBox::Shown() {
    const int scale = ScaleInOneTwentieths();
    if (areaWidth_ == 0) Force(false, 0, 0);
    if (!configured_ || scale != scale_ || areaWidth_ != drawnAreaWidth_ || areaHeight_ != drawnAreaHeight_) {
        configured_ = true;
        scale_ = scale;
        Paint();
    } else {
        wl_surface_commit(surface_);
    }
}

// The compositor's title bar (or libdecor's) has a close button no client can grey,
// and a compositor's close key or menu is there whatever the box is: each answers
// the box's safe choice, so that no close the user can press does nothing.
void WaylandBox::ToplevelClose(void* data, xdg_toplevel*) {
    WaylandBox* box = static_cast<WaylandBox*>(data);
    if (box->answer_ == 0) box->answer_ = box->choice_.ForcedCloseAnswer();
}

// A new buffer for each picture after the first, as the compositor may still read
// the last; when none can be made, the last one of the same size takes the picture.
void WaylandBox::Paint() {
    if (areaWidth_ == 0) Force(false, 0, 0);
    scale_ = ScaleInOneTwentieths();
    const bool fractional = Fractional();
    const int wholeScale = fractional ? 1 : std::max(1, scale_ / 120);
    const PixelSize size = PixelSizeOf(areaWidth_, areaHeight_);
    const int width = size.width, height = size.height;
    if (bufferAttached_ || buffer_.width != width || buffer_.height != height) {
        std::string why;
        BoxBuffer next = MakeBuffer(width, height, &why);
        if (next.buffer != nullptr) {
            FreeBuffer(buffer_);
            buffer_ = next;
        } else if (buffer_.width != width || buffer_.height != height) {
            return;
        }
    }
    drawnAreaWidth_ = areaWidth_;
    drawnAreaHeight_ = areaHeight_;
    cairo_surface_t* target = cairo_image_surface_create_for_data(static_cast<unsigned char*>(buffer_.pixels),
                                                                  CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cairo = cairo_create(target);
    cairo_scale(cairo, static_cast<double>(width) / areaWidth_, static_cast<double>(height) / areaHeight_);
    // Around a box drawn in a larger area, the face of its button strip, as a
    // dialog's background.
    SetColour(cairo, barColour);
    cairo_paint(cairo);
    cairo_translate(cairo, Left(), Top());
    SetColour(cairo, windowColour);
    cairo_rectangle(cairo, 0, 0, layout_.width, layout_.barTop);
    cairo_fill(cairo);
    SetColour(cairo, barColour);
    cairo_rectangle(cairo, 0, layout_.barTop, layout_.width, layout_.height - layout_.barTop);
    cairo_fill(cairo);
    DrawIcon(cairo, icon_, layout_.icon.x, layout_.icon.y);
    int y = layout_.textY;
    for (const std::string& line : layout_.lines) {
        SetColour(cairo, textColour);
        text_.Draw(cairo, layout_.textX, y, line);
        y += text_.LineHeight();
    }
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) PaintButton(cairo, i);
    cairo_destroy(cairo);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    wl_surface_set_buffer_scale(surface_, wholeScale);
    if (viewport_ != nullptr) {
        if (fractional) {
            wp_viewport_set_destination(viewport_, areaWidth_, areaHeight_);
        } else {
            wp_viewport_set_destination(viewport_, -1, -1);
        }
    }
    wl_surface_attach(surface_, buffer_.buffer, 0, 0);
    bufferAttached_ = true;
    wl_surface_damage(surface_, 0, 0, areaWidth_, areaHeight_);
    wl_surface_commit(surface_);
    wl_display_flush(Connection().display);
}

void WaylandBox::PaintButton(cairo_t* cairo, std::size_t index) const {
    const decisions::BoxRect& area = layout_.buttons[index];
    const bool focused = static_cast<int>(index) == choice_.Focused();
    const bool pressed = static_cast<int>(index) == choice_.Pressed();
    SetColour(cairo, focused ? accent : buttonBorder);
    cairo_rectangle(cairo, area.x, area.y, area.width, area.height);
    cairo_fill(cairo);
    const int border = focused ? 2 : 1;
    SetColour(cairo, pressed ? buttonPressed : buttonFace);
    cairo_rectangle(cairo, area.x + border, area.y + border, area.width - 2 * border, area.height - 2 * border);
    cairo_fill(cairo);
    if (focused) {  // the dotted focus rectangle
        SetColour(cairo, textColour);
        const double dashes[] = {1, 1};
        cairo_set_dash(cairo, dashes, 2, 0);
        cairo_set_line_width(cairo, 1);
        cairo_rectangle(cairo, area.x + 4.5, area.y + 4.5, area.width - 9, area.height - 9);
        cairo_stroke(cairo);
        cairo_set_dash(cairo, nullptr, 0, 0);
    }
    const BoxButton& button = choice_.Buttons()[index];
    const int labelWidth = text_.Width(button.label);
    const int labelX = area.x + (area.width - labelWidth) / 2;
    const int labelY = area.y + (area.height - text_.LineHeight()) / 2;
    SetColour(cairo, textColour);
    text_.Draw(cairo, labelX, labelY, button.label);
    if (button.mnemonic != 0) {  // underline the letter that chooses the button
        SetColour(cairo, textColour);
        cairo_rectangle(cairo, labelX, labelY + text_.Baseline() + 1, text_.Width(button.label.substr(0, 1)), 1);
        cairo_fill(cairo);
    }
}

void WaylandBox::Key(std::uint32_t evdev, std::uint32_t keysym, WPARAM virtualKey, bool shift, bool pressed) {
    if (!pressed) {
        heldAtStart_.erase(evdev);
        return;
    }
    // A key held since before the box (the answer to the box before, say) is no
    // answer to this one until it has been let go and pressed again.
    if (heldAtStart_.count(evdev) != 0 || answer_ != 0) return;
    const int focusBefore = choice_.Focused();
    answer_ = choice_.Type(decisions::ClassifyKey(keysym, shift, virtualKey));
    if (answer_ == 0 && choice_.Focused() != focusBefore) Paint();
}

// A button pressed and released over the same button answers, as on Win32.
void WaylandBox::PointerButton(int x, int y, bool pressed) {
    if (answer_ != 0) return;
    const int under = decisions::ButtonAt(layout_, x - Left(), y - Top());
    if (pressed) {
        choice_.PointerDown(under);
        Paint();
        return;
    }
    answer_ = choice_.PointerUp(under);
    if (answer_ == 0) Paint();
}

int WaylandBox::RunModalLoop() {
    while (answer_ == 0) {
        PumpEvents(eventWait);
        if (answer_ != 0) break;
        DispatchProgramMessages();  // as Win32's modal loop takes the program's posted messages
    }
    return answer_;
}

void WaylandBox::Destroy() {
    if (fractionalScale_ != nullptr) wp_fractional_scale_v1_destroy(fractionalScale_);
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    fractionalScale_ = nullptr;
    viewport_ = nullptr;
    if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
    if (frame_ != nullptr) Libdecor().libdecor_frame_unref(frame_);
    if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
    if (shellSurface_ != nullptr) xdg_surface_destroy(shellSurface_);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    FreeBuffer(buffer_);
    decoration_ = nullptr;
    frame_ = nullptr;
    toplevel_ = nullptr;
    shellSurface_ = nullptr;
    surface_ = nullptr;
    if (Connected()) wl_display_flush(Connection().display);
}

void WriteToStandardError(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace

bool IsBoxSurface(wl_surface* surface) { return boxUp != nullptr && boxUp->Owns(surface); }

void BoxGetsKeyboard(const std::vector<std::uint32_t>& heldCodes) {
    if (boxUp != nullptr) boxUp->GetsKeyboard(heldCodes);
}

void BoxKey(std::uint32_t evdev, std::uint32_t keysym, WPARAM virtualKey, bool shift, bool pressed) {
    if (boxUp != nullptr) boxUp->Key(evdev, keysym, virtualKey, shift, pressed);
}

void BoxPointerButton(int x, int y, bool pressed) {
    if (boxUp != nullptr) boxUp->PointerButton(x, y, pressed);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::string textUtf8 = decisions::Utf16ToUtf8(text);
    const std::string captionUtf8 = caption != nullptr ? decisions::Utf16ToUtf8(caption) : "Error";  // Win32's default
    std::vector<BoxButton> buttons = decisions::ButtonsForType(type);
    if (buttons.empty()) return 0;
    if (!Connected() || Connection().shm == nullptr || boxUp != nullptr) {
        WriteToStandardError(captionUtf8, textUtf8);  // so that a start without a compositor says why
        return 0;
    }
    const BoxText& boxText = BoxText::Kept();
    if (!boxText.HasFace()) {  // a box without its words asks nothing; BoxText has said why
        WriteToStandardError(captionUtf8, textUtf8);
        return 0;
    }
    const decisions::BoxFont font{[&boxText](const std::string& piece) { return boxText.Width(piece); },
                                  boxText.LineHeight()};
    const BoxIcon icon = decisions::IconForType(type);
    const int screenWidth = ProgramOutputMode().width > 0 ? ProgramOutputMode().width : 1920;
    BoxLayout layout =
        decisions::LayOutBox(font, textUtf8, captionUtf8, icon != BoxIcon::NoIcon, buttons, screenWidth);
    BoxChoice choice(std::move(buttons), static_cast<int>((type >> defaultButtonShift) & 0xF));

    // A box with no owner takes the activation and the focus from the program's
    // window while it is up and gives them back when answered, inside the call, as
    // on Win32: the window procedure need not wait for the compositor's keyboard.
    const HWND wasActive = owner == nullptr ? ActiveWindow() : nullptr;
    int answer = 0;
    {
        WaylandBox box(boxText, std::move(layout), icon, std::move(choice));
        std::string why;
        if (!box.Create(captionUtf8, owner, &why)) {
            if (!decisions::SayWhenOutOfDescriptors("showing the message box")) {
                std::fprintf(stderr, "vorngl: the message box cannot be shown (%s)\n", why.c_str());
            }
            WriteToStandardError(captionUtf8, textUtf8);
            return 0;
        }
        if (wasActive != nullptr) Deactivate(wasActive);
        boxUp = &box;
        answer = box.RunModalLoop();
        boxUp = nullptr;
    }
    if (FindWindow(wasActive) != nullptr) {
        Activate(wasActive);
        MoveFocus(wasActive);
    }
    return answer;
}

}  // namespace wayland
