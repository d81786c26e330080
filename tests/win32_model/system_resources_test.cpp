/*
 * Checks the lookup of built-in icons and cursors in both directions: SystemIcon and SystemCursor
 * turn a number into a handle, and SystemIconId and SystemCursorId turn a handle back into its
 * number. Icons and cursors use overlapping numbers, so the tests also make sure that the two
 * kinds never answer for each other. A failed lookup is null one way and 0 the other.
 */
#include "platform/win32_model/system_resources.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using win32_model::SystemCursor;
using win32_model::SystemCursorId;
using win32_model::SystemIcon;
using win32_model::SystemIconId;

TEST(SystemResourcesTest, EveryBuiltInIconAndCursorHasOneHandleOfItsOwn) {
    std::set<void*> handles;
    for (WORD id = 32512; id <= 32518; ++id) {
        HICON icon = SystemIcon(nullptr, MAKEINTRESOURCEW(id));
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(icon, SystemIcon(nullptr, MAKEINTRESOURCEW(id))) << "the same handle on every load";
        handles.insert(icon);
    }
    for (WORD id : {32512, 32513, 32514, 32515, 32516, 32640, 32642, 32651}) {
        HCURSOR cursor = SystemCursor(nullptr, MAKEINTRESOURCEW(id));
        ASSERT_NE(cursor, nullptr) << id;
        handles.insert(cursor);
    }
    // The set drops duplicates, so 15 entries remain only if all handles differ, even those of
    // icon 32512 and cursor 32512.
    EXPECT_EQ(handles.size(), 7u + 8u) << "no icon shares a handle with a cursor";
    EXPECT_EQ(SystemIcon(nullptr, IDI_WINLOGO), SystemIcon(nullptr, MAKEINTRESOURCEW(32517)));
    EXPECT_EQ(SystemCursor(nullptr, IDC_ARROW), SystemCursor(nullptr, MAKEINTRESOURCEW(32512)));
}

TEST(SystemResourcesTest, NamesWin32HasNoResourceForGiveNull) {
    const std::u16string named = u"arrow";
    // Only the address matters: it stands for an instance that is not null.
    int programInstance = 0;
    struct Case {
        const char* what;
        HINSTANCE instance;
        LPCWSTR name;
    } cases[] = {
        {"below the first id", nullptr, MAKEINTRESOURCEW(32511)},
        {"past the last icon", nullptr, MAKEINTRESOURCEW(32519)},
        {"a name, not a number", nullptr, reinterpret_cast<LPCWSTR>(named.c_str())},
        {"the program's own instance", reinterpret_cast<HINSTANCE>(&programInstance), IDI_WINLOGO},
    };
    // Both loaders run every case, so the numbers must miss both ranges: 32519 follows the last
    // icon and also lies between cursors 32516 and 32640.
    for (const Case& c : cases) {
        EXPECT_EQ(SystemIcon(c.instance, c.name), nullptr) << c.what;
        EXPECT_EQ(SystemCursor(c.instance, c.name), nullptr) << c.what;
    }
    EXPECT_EQ(SystemCursor(nullptr, MAKEINTRESOURCEW(32517)), nullptr) << "a gap in the cursors' numbers";
    EXPECT_EQ(SystemCursor(nullptr, MAKEINTRESOURCEW(32647)), nullptr) << "one inside their second range";
    EXPECT_EQ(SystemCursor(nullptr, MAKEINTRESOURCEW(32652)), nullptr) << "past the last cursor";
}

TEST(SystemResourcesTest, AHandleTellsTheNumberItWasLoadedBy) {
    EXPECT_EQ(SystemIconId(SystemIcon(nullptr, IDI_WINLOGO)), IDI_WINLOGO_ID);
    EXPECT_EQ(SystemIconId(SystemIcon(nullptr, MAKEINTRESOURCEW(32512))), 32512);
    EXPECT_EQ(SystemCursorId(SystemCursor(nullptr, IDC_ARROW)), IDC_ARROW_ID);
    EXPECT_EQ(SystemCursorId(SystemCursor(nullptr, MAKEINTRESOURCEW(32651))), 32651);
    EXPECT_EQ(SystemIconId(nullptr), 0);
    EXPECT_EQ(SystemCursorId(nullptr), 0);
    // The arrow's number, 32512, is an icon's too, so 0 here shows that the handle's kind is
    // checked and not just its number.
    EXPECT_EQ(SystemIconId(reinterpret_cast<HICON>(SystemCursor(nullptr, IDC_ARROW))), 0) << "a cursor is no icon";
    EXPECT_EQ(SystemCursorId(reinterpret_cast<HCURSOR>(SystemIcon(nullptr, IDI_WINLOGO))), 0) << "nor the other way";
    int programs = 0;
    EXPECT_EQ(SystemIconId(reinterpret_cast<HICON>(&programs)), 0) << "a handle of the layer's own";
}

}  // namespace
