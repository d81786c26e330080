// MessageBoxW as a modal <dialog> in the page: the caption, the text, the icon and the
// buttons where the X11 box has them (the layout's decisions, from the widths the
// page's font gives), answered by the X11 box's keyboard rules and clicks. While it is
// up the program's windows keep getting their messages, as in Win32's modal loop, and
// the program draws no frame.
#include <cstring>
#include <string>
#include <utility>

#include "platform/decisions/message_box_choice.h"
#include "platform/decisions/message_box_layout.h"
#include "platform/decisions/utf16_text.h"
#include "platform/web/input/input.h"
#include "platform/web/page/page.h"
#include "platform/web/screen_saver/screen_saver.h"
#include "platform/web/windows/windows.h"

extern "C" {
int vornglBoxTextWidth(const char* text);
int vornglBoxLineHeight();
int vornglBoxScreenWidth();
void vornglBoxBegin(const char* caption, int width, int height, int icon, int iconX, int iconY, int barTop);
void vornglBoxLine(const char* text, int x, int y);
void vornglBoxButton(const char* label, int index, int x, int y, int width, int height);
void vornglBoxShow(int hasClose);
void vornglBoxFocus(int focused, int pressed);
void vornglBoxEnd();
}

namespace web {
namespace {

using decisions::BoxChoice;

constexpr UINT defaultButtonShift = 8;  // MB_DEFBUTTON1..4: 0x000, 0x100, 0x200, 0x300

// X's keysyms for the keys a box reacts to, from the DOM's key names, so that the
// X11 box's rules apply as they are.
constexpr unsigned long keysymReturn = 0xff0d, keysymTab = 0xff09, keysymEscape = 0xff1b, keysymLeft = 0xff51,
                        keysymUp = 0xff52, keysymRight = 0xff53, keysymDown = 0xff54, keysymSpace = 0x20;

unsigned long KeysymOfKey(const char* key) {
    struct Named {
        const char* key;
        unsigned long keysym;
    };
    static constexpr Named named[] = {{"Enter", keysymReturn},   {"Tab", keysymTab},      {"Escape", keysymEscape},
                                      {"ArrowLeft", keysymLeft}, {"ArrowUp", keysymUp},   {"ArrowRight", keysymRight},
                                      {"ArrowDown", keysymDown}, {" ", keysymSpace}};
    for (const Named& entry : named) {
        if (std::strcmp(key, entry.key) == 0) return entry.keysym;
    }
    const unsigned char first = static_cast<unsigned char>(key[0]);
    return first != 0 && key[1] == 0 && first < 0x80 ? first : 0;  // a letter's keysym is its ASCII code
}

struct OpenBox {
    BoxChoice choice;
    int answer = 0;
};

void BoxEvent(void* box, const PageEvent& event) {
    OpenBox& open = *static_cast<OpenBox*>(box);
    if (open.answer != 0) return;
    switch (event.kind) {
        case PageEventKind::BoxKeyDown:
            // Only a key pressed while the box is up answers it: a key held from
            // before repeats, and a repeat is no new press.
            if ((event.flags & repeatFlag) != 0) return;
            open.answer = open.choice.Type(
                decisions::ClassifyKeysym(KeysymOfKey(event.key), (event.flags & shiftFlag) != 0));
            break;
        case PageEventKind::BoxPointerDown: open.answer = open.choice.PointerDown(event.x); break;
        case PageEventKind::BoxPointerUp: open.answer = open.choice.PointerUp(event.x); break;
        case PageEventKind::BoxCloseClicked: open.answer = open.choice.CloseRequested(); break;
        default: return;
    }
    vornglBoxFocus(open.choice.Focused(), open.choice.Pressed());
}

int IconNumber(decisions::BoxIcon icon) { return static_cast<int>(icon); }

void ShowBox(const decisions::BoxLayout& layout, const std::string& caption, decisions::BoxIcon icon,
             const BoxChoice& choice, int lineHeight) {
    vornglBoxBegin(caption.c_str(), layout.width, layout.height, IconNumber(icon), layout.icon.x, layout.icon.y,
                   layout.barTop);
    for (std::size_t line = 0; line < layout.lines.size(); ++line) {
        vornglBoxLine(layout.lines[line].c_str(), layout.textX, layout.textY + static_cast<int>(line) * lineHeight);
    }
    for (std::size_t index = 0; index < layout.buttons.size(); ++index) {
        const decisions::BoxRect& button = layout.buttons[index];
        vornglBoxButton(choice.Buttons()[index].label.c_str(), static_cast<int>(index), button.x, button.y,
                        button.width, button.height);
    }
    vornglBoxShow(choice.CloseRequested() != 0 ? 1 : 0);
    vornglBoxFocus(choice.Focused(), choice.Pressed());
}

bool boxUp = false;

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::string textUtf8 = decisions::Utf16ToUtf8(text);
    const std::string captionUtf8 = caption != nullptr ? decisions::Utf16ToUtf8(caption) : "Error";  // Win32's default
    std::vector<decisions::BoxButton> buttons = decisions::ButtonsForType(type);
    // A page that is going shows nothing more; one box at a time.
    if (buttons.empty() || boxUp || PageLeaving()) return 0;
    StartPage();
    const int lineHeight = vornglBoxLineHeight();
    const decisions::BoxFont font{[](const std::string& piece) { return vornglBoxTextWidth(piece.c_str()); },
                                  lineHeight};
    const decisions::BoxIcon icon = decisions::IconForType(type);
    const decisions::BoxLayout layout = decisions::LayOutBox(font, textUtf8, captionUtf8,
                                                             icon != decisions::BoxIcon::NoIcon, buttons,
                                                             vornglBoxScreenWidth());
    OpenBox open{BoxChoice(std::move(buttons), static_cast<int>((type >> defaultButtonShift) & 0xF))};

    // A box with no owner takes the activation and the focus from the program's
    // window while it is up and gives them back when answered, inside the call.
    const HWND wasActive = owner == nullptr ? ActiveWindow() : nullptr;
    ShowBox(layout, captionUtf8, icon, open.choice, lineHeight);
    boxUp = true;
    if (wasActive != nullptr) Deactivate(wasActive);
    const BoxEvents events{BoxEvent, &open};
    while (open.answer == 0) {
        DispatchProgramMessages(events);
        if (open.answer != 0) break;
        if (PageLeaving()) {
            open.answer = open.choice.CloseRequested() != 0 ? open.choice.CloseRequested() : 0;
            break;
        }
        AwaitPage(static_cast<std::int32_t>(Wait::Events), MillisecondsUntilSaverLook(Clock::now()));
    }
    vornglBoxEnd();
    boxUp = false;
    if (FindWindow(wasActive) != nullptr) {
        Activate(wasActive);
        MoveFocus(wasActive);
    }
    return open.answer;
}

}  // namespace web
