#include "platform/decisions/message_box_layout.h"

#include <algorithm>
#include <cmath>

namespace decisions {

namespace {

constexpr int margin = 20;
constexpr int iconTextGap = 12;
constexpr int maxTextWidth = 400;
constexpr int buttonMinWidth = 88;
constexpr int buttonPadding = 24;
constexpr int buttonHeight = 26;
constexpr int buttonGap = 8;
constexpr int barPadding = 11;
constexpr int titleBarAllowance = 100;  // room in the title for the caption beside the frame's buttons
constexpr int minBoxWidth = 180;
constexpr int buttonTextRoom = 8;  // above and below a button's label

// Wraps at the widest allowed width, then narrows the lines as far as their count
// allows, so that a wrapped text ends in a full last line rather than one word.
std::vector<std::string> WrapBalanced(const TextMeasure& measure, const std::string& text, int maxWidth) {
    std::vector<std::string> lines = WrapText(text, maxWidth, measure);
    if (lines.size() < 2) return lines;
    int fits = maxWidth, tooNarrow = maxWidth / 2;
    while (fits - tooNarrow > 1) {
        const int middle = (fits + tooNarrow) / 2;
        if (WrapText(text, middle, measure).size() == lines.size()) {
            fits = middle;
        } else {
            tooNarrow = middle;
        }
    }
    return WrapText(text, fits, measure);
}

}  // namespace

int ScaledLength(int length, double scale) {
    if (length <= 0) return 0;
    return std::max(1, static_cast<int>(std::lround(length * scale)));
}

BoxLayout LayOutBox(const BoxFont& font, const std::string& text, const std::string& caption, bool hasIcon,
                    const std::vector<BoxButton>& buttons, int screenWidth) {
    const auto px = [&font](int length) { return ScaledLength(length, font.scale); };
    BoxLayout layout;
    layout.lines = WrapBalanced(font.measure, text, std::max(px(100), std::min(px(maxTextWidth), screenWidth - px(200))));
    int textWidth = 0;
    for (const std::string& line : layout.lines) textWidth = std::max(textWidth, font.measure(line));
    const int textHeight = static_cast<int>(layout.lines.size()) * font.lineHeight;

    const int iconSize = hasIcon ? px(boxIconSize) : 0;
    layout.icon = {px(margin), px(margin), iconSize, iconSize};
    layout.textX = px(margin) + (hasIcon ? iconSize + px(iconTextGap) : 0);
    layout.textY = px(margin) + std::max(0, (iconSize - textHeight) / 2);
    const int contentHeight = px(margin) + std::max(iconSize, textHeight) + px(margin);

    std::vector<int> buttonWidths;
    int buttonsWidth = 0;
    for (const BoxButton& button : buttons) {
        buttonWidths.push_back(std::max(px(buttonMinWidth), font.measure(button.label) + px(buttonPadding)));
        buttonsWidth += buttonWidths.back() + (buttonsWidth > 0 ? px(buttonGap) : 0);
    }
    layout.width = std::max({layout.textX + textWidth + px(margin), buttonsWidth + 2 * px(barPadding),
                             font.measure(caption) + px(titleBarAllowance), px(minBoxWidth)});
    layout.barTop = contentHeight;
    // A font taller than the desktop's own (Xft.scale) still fits its buttons.
    const int buttonsHeight = std::max(px(buttonHeight), font.lineHeight + px(buttonTextRoom));
    layout.height = contentHeight + buttonsHeight + 2 * px(barPadding);

    int x = layout.width - px(barPadding) - buttonsWidth;  // buttons sit at the right, as on Windows
    for (int width : buttonWidths) {
        layout.buttons.push_back({x, layout.barTop + px(barPadding), width, buttonsHeight});
        x += width + px(buttonGap);
    }
    return layout;
}

int ButtonAt(const BoxLayout& layout, int x, int y) {
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        if (layout.buttons[i].Contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace decisions
