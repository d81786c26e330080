#include "platform/decisions/message_box_layout.h"

#include <algorithm>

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

BoxLayout LayOutBox(const BoxFont& font, const std::string& text, const std::string& caption, bool hasIcon,
                    const std::vector<BoxButton>& buttons, int screenWidth) {
    BoxLayout layout;
    layout.lines = WrapBalanced(font.measure, text, std::max(100, std::min(maxTextWidth, screenWidth - 200)));
    int textWidth = 0;
    for (const std::string& line : layout.lines) textWidth = std::max(textWidth, font.measure(line));
    const int textHeight = static_cast<int>(layout.lines.size()) * font.lineHeight;

    const int iconSize = hasIcon ? boxIconSize : 0;
    layout.icon = {margin, margin, iconSize, iconSize};
    layout.textX = margin + (hasIcon ? iconSize + iconTextGap : 0);
    layout.textY = margin + std::max(0, (iconSize - textHeight) / 2);
    const int contentHeight = margin + std::max(iconSize, textHeight) + margin;

    std::vector<int> buttonWidths;
    int buttonsWidth = 0;
    for (const BoxButton& button : buttons) {
        buttonWidths.push_back(std::max(buttonMinWidth, font.measure(button.label) + buttonPadding));
        buttonsWidth += buttonWidths.back() + (buttonsWidth > 0 ? buttonGap : 0);
    }
    layout.width = std::max({layout.textX + textWidth + margin, buttonsWidth + 2 * barPadding,
                             font.measure(caption) + titleBarAllowance, minBoxWidth});
    layout.barTop = contentHeight;
    layout.height = contentHeight + buttonHeight + 2 * barPadding;

    int x = layout.width - barPadding - buttonsWidth;  // buttons sit at the right, as on Windows
    for (int width : buttonWidths) {
        layout.buttons.push_back({x, layout.barTop + barPadding, width, buttonHeight});
        x += width + buttonGap;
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
