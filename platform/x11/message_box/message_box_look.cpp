#include "platform/x11/message_box/message_box_look.h"

#include <X11/Xutil.h>

#include <memory>
#include <utility>

#include "platform/x11/connection/x11_connection.h"
#include "platform/decisions/utf16_text.h"

namespace x11 {
using namespace decisions;

namespace {

constexpr double textPointSize = 10.0;

XftColor MakeColor(Display* display, unsigned red, unsigned green, unsigned blue) {
    const int screen = DefaultScreen(display);
    XRenderColor wanted{static_cast<unsigned short>(red * 257), static_cast<unsigned short>(green * 257),
                        static_cast<unsigned short>(blue * 257), 0xFFFF};
    XftColor color{};
    XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen), &wanted, &color);
    return color;
}

// The desktop's sans-serif face (fontconfig's choice: DejaVu Sans on Debian).
XftFont* OpenSansFont(Display* display, int screen) {
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddDouble(wanted, FC_SIZE, textPointSize);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display, screen, wanted, &result);
    FcPatternDestroy(wanted);
    if (match == nullptr) return nullptr;
    XftFont* font = XftFontOpenPattern(display, match);  // owns the match from here on
    if (font == nullptr) FcPatternDestroy(match);
    return font;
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
    const int screen = DefaultScreen(display);
    font_ = OpenSansFont(display, screen);
    if (font_ != nullptr) {
        ascent_ = font_->ascent;
        descent_ = font_->descent;
        lineGap_ = font_->height > ascent_ + descent_ ? font_->height - ascent_ - descent_ : 2;
    } else {
        ErrorTrap trap(display);
        coreFont_ = XLoadQueryFont(display, "fixed");
        if (coreFont_ == nullptr) return false;
        ascent_ = coreFont_->ascent;
        descent_ = coreFont_->descent;
        lineGap_ = 2;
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
