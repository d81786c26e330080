#include "platform/x11/message_box/message_box_look.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/x11/connection/x11_connection.h"
#include "platform/decisions/message_box_layout.h"
#include "platform/decisions/utf16_text.h"

namespace x11 {
using namespace decisions;

namespace {

constexpr double textPointSize = 10.0;
constexpr double unscaledDpi = 96.0;
constexpr double largestScale = 5.0;  // Win32's largest, 500 %

// GDK_SCALE, where set, is the desktop's factor for windows and their text alike
// (GTK then sizes its fonts for the unscaled resolution, so the two do not
// multiply); else Xft.dpi from the server's resources, as Xft reads it for its own
// fonts. Below 96 dpi the box keeps its own size: Win32 knows no scale under 100 %.
double DesktopScale(Display* display) {
    if (const char* gdkScale = std::getenv("GDK_SCALE")) {
        const int factor = std::atoi(gdkScale);
        if (factor >= 1) return std::min(static_cast<double>(factor), largestScale);
    }
    const char* dpi = XGetDefault(display, "Xft", "dpi");
    const double scale = dpi != nullptr ? std::strtod(dpi, nullptr) / unscaledDpi : 1.0;
    return scale > 1.0 ? std::min(scale, largestScale) : 1.0;  // NaN is not above 1 either
}

XftColor MakeColor(Display* display, unsigned red, unsigned green, unsigned blue) {
    const int screen = DefaultScreen(display);
    XRenderColor wanted{static_cast<unsigned short>(red * 257), static_cast<unsigned short>(green * 257),
                        static_cast<unsigned short>(blue * 257), 0xFFFF};
    XftColor color{};
    XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen), &wanted, &color);
    return color;
}

// The desktop's sans-serif face (fontconfig's choice: DejaVu Sans on Debian), at the
// resolution of the box's scale: the screen's own millimetres, which Xft takes where
// no Xft.dpi is set, say nothing about the desktop's scale (Xvfb's give 100 dpi).
XftFont* OpenSansFont(Display* display, int screen, double scale) {
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddDouble(wanted, FC_SIZE, textPointSize);
    FcPatternAddDouble(wanted, FC_DPI, unscaledDpi * scale);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display, screen, wanted, &result);
    FcPatternDestroy(wanted);
    if (match == nullptr) return nullptr;
    XftFont* font = XftFontOpenPattern(display, match);  // owns the match from here on
    if (font == nullptr) FcPatternDestroy(match);
    return font;
}

// The core font's sizes that come with every X server's fonts, largest first; the
// largest not taller than "fixed" at the scale.
XFontStruct* OpenCoreFont(Display* display, double scale) {
    struct CoreFont {
        const char* name;
        int height;
    };
    constexpr CoreFont sizes[] = {{"12x24", 24}, {"10x20", 20}, {"9x18", 18}};
    constexpr int fixedHeight = 13;
    ErrorTrap trap(display);
    for (const CoreFont& size : sizes) {
        if (size.height > std::lround(fixedHeight * scale)) continue;
        if (XFontStruct* font = XLoadQueryFont(display, size.name)) return font;
    }
    return XLoadQueryFont(display, "fixed");
}

// Made for the first box and kept until the layer's end, when its fonts are closed.
std::unique_ptr<BoxLook> keptLook;

void CloseKeptLook() { keptLook.reset(); }

}  // namespace

const BoxLook* BoxLook::For(Display* display) {
    if (keptLook != nullptr && keptLook->display_ == display) return keptLook.get();
    std::unique_ptr<BoxLook> fresh(new BoxLook());
    if (!fresh->Open(display)) return nullptr;
    if (keptLook == nullptr) AtLayerEnd(CloseKeptLook);
    keptLook = std::move(fresh);
    return keptLook.get();
}

BoxLook::~BoxLook() {
    if (font_ != nullptr) XftFontClose(display_, font_);
    if (coreFont_ != nullptr) XFreeFont(display_, coreFont_);
}

bool BoxLook::Open(Display* display) {
    display_ = display;
    scale_ = DesktopScale(display);
    const int screen = DefaultScreen(display);
    font_ = OpenSansFont(display, screen, scale_);
    if (font_ != nullptr) {
        ascent_ = font_->ascent;
        descent_ = font_->descent;
        lineGap_ = font_->height > ascent_ + descent_ ? font_->height - ascent_ - descent_ : Scaled(2);
    } else {
        coreFont_ = OpenCoreFont(display, scale_);
        if (coreFont_ == nullptr) return false;
        ascent_ = coreFont_->ascent;
        descent_ = coreFont_->descent;
        lineGap_ = Scaled(2);
    }
    palette_.window = MakeColor(display, 0xFF, 0xFF, 0xFF);
    palette_.bar = MakeColor(display, 0xF0, 0xF0, 0xF0);
    palette_.text = MakeColor(display, 0x00, 0x00, 0x00);
    palette_.buttonFace = MakeColor(display, 0xE1, 0xE1, 0xE1);
    palette_.buttonPressed = MakeColor(display, 0xCC, 0xE4, 0xF7);
    palette_.buttonBorder = MakeColor(display, 0xAD, 0xAD, 0xAD);
    palette_.accent = MakeColor(display, 0x00, 0x78, 0xD7);
    return true;
}

int BoxLook::Scaled(int length) const { return ScaledLength(length, scale_); }

int BoxLook::Measure(const std::string& utf8) const {
    if (font_ != nullptr) {
        XGlyphInfo extents;
        XftTextExtentsUtf8(display_, font_, reinterpret_cast<const FcChar8*>(utf8.data()),
                           static_cast<int>(utf8.size()), &extents);
        return extents.xOff;
    }
    const std::string latin1 = Utf8ToLatin1(utf8);
    return XTextWidth(coreFont_, latin1.data(), static_cast<int>(latin1.size()));
}

void BoxLook::DrawText(XftDraw* draw, Drawable target, GC gc, const XftColor& color, int x, int y,
                       const std::string& utf8) const {
    if (font_ != nullptr) {
        XftDrawStringUtf8(draw, &color, font_, x, y + ascent_, reinterpret_cast<const FcChar8*>(utf8.data()),
                          static_cast<int>(utf8.size()));
        return;
    }
    const std::string latin1 = Utf8ToLatin1(utf8);
    XSetFont(display_, gc, coreFont_->fid);
    XSetForeground(display_, gc, color.pixel);
    XDrawString(display_, target, gc, x, y + ascent_, latin1.data(), static_cast<int>(latin1.size()));
}

}  // namespace x11
