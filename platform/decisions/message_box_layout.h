// Where everything of a message box goes, from the size its font gives each piece
// of text: the box's size, the icon, the wrapped lines of text and the buttons. Every
// layer that draws boxes lays them out alike, after the usual Windows 10 box.
#pragma once

#include <string>
#include <vector>

#include "platform/decisions/message_box_choice.h"
#include "platform/decisions/message_box_text.h"

namespace decisions {

constexpr int boxIconSize = 32;  // at 96 dpi, as every length of the layout

struct BoxRect {
    int x, y, width, height;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct BoxLayout {
    int width = 0, height = 0;
    BoxRect icon{0, 0, 0, 0};
    int textX = 0, textY = 0;
    std::vector<std::string> lines;
    int barTop = 0;  // the strip that holds the buttons starts here
    std::vector<BoxRect> buttons;
};

struct BoxFont {
    TextMeasure measure;
    int lineHeight = 0;
    // The desktop's scale, which the font already follows: every other length of the
    // box is its 96-dpi size times this, so that the box is drawn at that size rather
    // than stretched.
    double scale = 1.0;
};

// A 96-dpi length at the scale; a length above 0 stays at least a pixel.
int ScaledLength(int length, double scale);

// screenWidth bounds the text's width: a box is never wider than the screen allows.
BoxLayout LayOutBox(const BoxFont& font, const std::string& text, const std::string& caption, bool hasIcon,
                    const std::vector<BoxButton>& buttons, int screenWidth);

// The button under a point of the box, or -1.
int ButtonAt(const BoxLayout& layout, int x, int y);

}  // namespace decisions
