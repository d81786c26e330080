// The font, colours and scale every message box is drawn with. They are made for
// the first box and kept: opening a font costs tens of milliseconds, and the first
// box is the first thing the user sees of the program.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>

namespace x11 {

struct BoxPalette {
    XftColor window;         // the text area
    XftColor bar;            // the strip that holds the buttons
    XftColor text;
    XftColor buttonFace;
    XftColor buttonPressed;  // face of a button held down
    XftColor buttonBorder;
    XftColor accent;         // border of the focused button
};

class BoxLook {
public:
    // The look for the layer's connection's default screen, made on the first call
    // and kept until the layer's end; null when no font at all can be opened.
    static const BoxLook* For(Display* display);

    const BoxPalette& Palette() const { return palette_; }
    // The desktop's scale (1 at 96 dpi), which the font is opened for; the box's
    // lengths follow it through Scaled, so that the box is drawn at that size
    // rather than stretched to it.
    double Scale() const { return scale_; }
    // A length of the box at 96 dpi at the desktop's scale: at least one pixel.
    int Scaled(int length) const;
    int LineHeight() const { return ascent_ + descent_ + lineGap_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int Measure(const std::string& utf8) const;
    // Draws one line whose top edge is at y.
    void DrawText(XftDraw* draw, Drawable target, GC gc, const XftColor& color, int x, int y,
                  const std::string& utf8) const;

    ~BoxLook();  // closes the fonts; the colours go with the connection
    BoxLook(const BoxLook&) = delete;
    BoxLook& operator=(const BoxLook&) = delete;

private:
    BoxLook() = default;
    bool Open(Display* display);

    Display* display_ = nullptr;
    XftFont* font_ = nullptr;          // anti-aliased, when fontconfig has a font
    XFontStruct* coreFont_ = nullptr;  // "fixed", when it has none
    int ascent_ = 0;
    int descent_ = 0;
    int lineGap_ = 0;
    double scale_ = 1.0;
    BoxPalette palette_{};
};

}  // namespace x11
