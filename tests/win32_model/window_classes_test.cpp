/*
 * Exercises the table of window classes through registering, finding and unregistering. A class is
 * keyed by its module and its name without regard to case, while the atom belongs to the name
 * alone, so two modules can hold classes with one atom. A null instance counts as the module
 * ModuleHandle(nullptr) returns, which is why many calls mix the two. Each test builds its own
 * WindowClasses and so starts with no classes.
 */
#include "platform/win32_model/window_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using win32_model::ModuleHandle;
using win32_model::WindowClass;
using win32_model::WindowClasses;

// Serves only as an address to store and compare; no test here calls it.
LRESULT CALLBACK SomeProcedure(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Used only as a value that differs from the program's module; nothing here reads through it.
const HINSTANCE otherModule = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x12340000});

// Fills in just enough for a valid registration and leaves the rest zero, so a test can spoil one
// field at a time. The name is kept as a pointer, so the caller's string must live until Register
// has run.
WNDCLASSW ClassNamed(LPCWSTR name, HINSTANCE instance = ModuleHandle(nullptr)) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SomeProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    return windowClass;
}

TEST(ModuleHandleTest, OnlyTheProgramsOwnModuleIsFound) {
    EXPECT_NE(ModuleHandle(nullptr), nullptr);
    // The handle has to be stable, since it is what a null instance is matched against.
    EXPECT_EQ(ModuleHandle(nullptr), ModuleHandle(nullptr));
    EXPECT_EQ(ModuleHandle(u"kernel32.dll"), nullptr);
}

TEST(WindowClassesTest, RegisteringKeepsTheFieldsAndNotTheTexts) {
    WindowClasses classes;
    std::u16string name = u"OpenGL";
    WNDCLASSW registration = ClassNamed(name.c_str(), nullptr);
    registration.style = CS_OWNDC;
    registration.hCursor = reinterpret_cast<HCURSOR>(std::uintptr_t{0x2001});
    registration.lpszMenuName = u"menu";
    const ATOM atom = classes.Register(&registration);
    // Atoms of names start at 0xC000 in Win32. The bound also catches a failed registration, which
    // returns 0.
    ASSERT_GE(atom, 0xC000);
    name = u"Changed";  // the caller's string need not outlive the call

    const WindowClass* found = classes.Find(u"OpenGL", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, u"OpenGL");
    EXPECT_EQ(found->atom, atom);
    EXPECT_EQ(found->fields.lpfnWndProc, SomeProcedure);
    EXPECT_EQ(found->fields.style, CS_OWNDC);
    EXPECT_EQ(found->fields.hCursor, registration.hCursor);
    EXPECT_EQ(found->fields.hInstance, ModuleHandle(nullptr)) << "a null instance is the program's module";
    // The caller's text may be gone by now, so a stored pointer to it could dangle; the class name
    // is read from found->name instead.
    EXPECT_EQ(found->fields.lpszClassName, nullptr);
    EXPECT_EQ(found->fields.lpszMenuName, nullptr);
    EXPECT_EQ(found->liveWindows, 0);
}

TEST(WindowClassesTest, WhatCannotBeRegistered) {
    // These sit on either side of the limit of 255 characters. The letters differ so that a name
    // cut down to 255 would not be refused as a duplicate of the first and pass unnoticed.
    const std::u16string longest(255, u'a'), tooLong(256, u'b');
    WNDCLASSW negativeClassBytes = ClassNamed(u"ClassBytes");
    negativeClassBytes.cbClsExtra = -1;
    WNDCLASSW negativeWindowBytes = ClassNamed(u"WindowBytes");
    negativeWindowBytes.cbWndExtra = -4;
    WNDCLASSW withoutProcedure = ClassNamed(u"NoProcedure");
    withoutProcedure.lpfnWndProc = nullptr;
    struct Case {
        const char* what;
        WNDCLASSW registration;
        bool registers;
    } cases[] = {
        {"a name of 255 characters", ClassNamed(longest.c_str()), true},
        {"a name of one", ClassNamed(u"x"), true},
        {"no window procedure", withoutProcedure, true},
        {"a name of 256 characters", ClassNamed(tooLong.c_str()), false},
        {"an empty name", ClassNamed(u""), false},
        {"no name", ClassNamed(nullptr), false},
        {"a number for a name", ClassNamed(MAKEINTRESOURCEW(0xC001)), false},
        {"negative class bytes", negativeClassBytes, false},
        {"negative window bytes", negativeWindowBytes, false},
    };
    // All cases share one table, so each needs a name of its own, or a refusal could come from a
    // clash and not from the field under test.
    WindowClasses classes;
    for (const Case& c : cases) {
        // Register returns an atom or 0, and the comparison reduces that to whether it succeeded.
        // The case with 0xC001 passes a number in place of a pointer, which must be refused
        // without being read as text.
        EXPECT_EQ(classes.Register(&c.registration) != 0, c.registers) << c.what;
    }
    EXPECT_EQ(classes.Register(nullptr), 0);
}

TEST(WindowClassesTest, AModuleRegistersANameOnceInAnyCase) {
    WindowClasses classes;
    const WNDCLASSW mixed = ClassNamed(u"OpenGl");
    const ATOM atom = classes.Register(&mixed);
    ASSERT_NE(atom, 0);
    for (LPCWSTR name : {u"OpenGl", u"OPENGL", u"opengl"}) {
        const WNDCLASSW again = ClassNamed(name);
        EXPECT_EQ(classes.Register(&again), 0) << "taken whatever its case";
    }
    // The first registration named the module explicitly and this one passes null, so it clashes
    // only if null is resolved before the comparison.
    const WNDCLASSW nullInstance = ClassNamed(u"OPENGL", nullptr);
    EXPECT_EQ(classes.Register(&nullInstance), 0) << "null is the same module";

    const WNDCLASSW otherModules = ClassNamed(u"opengl", otherModule);
    EXPECT_EQ(classes.Register(&otherModules), atom) << "another module's class of the name, with the name's atom";
    // Both modules now hold the name under the same atom, so only the instance can tell these two
    // lookups apart.
    EXPECT_EQ(classes.Find(u"OpenGL", nullptr)->fields.hInstance, ModuleHandle(nullptr));
    EXPECT_EQ(classes.Find(u"OpenGL", otherModule)->fields.hInstance, otherModule);
}

TEST(WindowClassesTest, CaseIsFoldedBeyondAscii) {
    WindowClasses classes;
    const WNDCLASSW umlaut = ClassNamed(u"\u00C4pfel"), greek = ClassNamed(u"\u03A3\u03C4");
    ASSERT_NE(classes.Register(&umlaut), 0);
    ASSERT_NE(classes.Register(&greek), 0);
    EXPECT_NE(classes.Find(u"\u00E4PFEL", nullptr), nullptr);
    EXPECT_NE(classes.Find(u"\u03C3\u03A4", nullptr), nullptr);
    EXPECT_EQ(classes.Find(u"Apfel", nullptr), nullptr) << "a letter is not its unaccented one";
}

TEST(WindowClassesTest, FoundByNameOrAtomForItsOwnModule) {
    WindowClasses classes;
    const WNDCLASSW registration = ClassNamed(u"OpenGL");
    const ATOM atom = classes.Register(&registration);
    WindowClass* byName = classes.Find(u"opengl", ModuleHandle(nullptr));
    ASSERT_NE(byName, nullptr);
    // Comparing pointers shows that the name and the atom lead to the same stored entry, not to
    // equal copies.
    EXPECT_EQ(classes.Find(MAKEINTRESOURCEW(atom), nullptr), byName);
    EXPECT_EQ(classes.Find(u"OpenGL", otherModule), nullptr);
    EXPECT_EQ(classes.Find(MAKEINTRESOURCEW(atom + 1), nullptr), nullptr) << "no class has that atom";
    EXPECT_EQ(classes.Find(u"Other", nullptr), nullptr);
    EXPECT_EQ(classes.Find(nullptr, nullptr), nullptr);
    // Registered takes no module, unlike Find, and accepts a name or an atom.
    EXPECT_TRUE(classes.Registered(u"OPENGL"));
    EXPECT_TRUE(classes.Registered(MAKEINTRESOURCEW(atom)));
    EXPECT_FALSE(classes.Registered(u"Other"));
}

TEST(WindowClassesTest, UnregisteringNeedsTheModuleAndNoWindowLeft) {
    WindowClasses classes;
    const WNDCLASSW registration = ClassNamed(u"OpenGL");
    const ATOM atom = classes.Register(&registration);
    // Find gives access to the stored class itself, so the test can set the window count by hand
    // without creating a window. The pointer is not used again once the class has been
    // unregistered.
    WindowClass* windowClass = classes.Find(u"OpenGL", nullptr);
    windowClass->liveWindows = 1;
    EXPECT_FALSE(classes.Unregister(u"OpenGL", nullptr)) << "a window of it lives";
    windowClass->liveWindows = 0;
    // The count is back to 0, so the refusal can only come from the module.
    EXPECT_FALSE(classes.Unregister(u"OpenGL", otherModule));
    EXPECT_FALSE(classes.Unregister(u"Other", nullptr));
    EXPECT_TRUE(classes.Unregister(u"OPENGL", nullptr)) << "any case, the null instance the program's";
    EXPECT_FALSE(classes.Unregister(u"OpenGL", nullptr)) << "once";
    EXPECT_FALSE(classes.Registered(u"OpenGL"));

    // Unregistering removes the class but not the link between name and atom, so registering again
    // yields the earlier value.
    EXPECT_EQ(classes.Register(&registration), atom) << "the name keeps its atom";
    EXPECT_TRUE(classes.Unregister(MAKEINTRESOURCEW(atom), ModuleHandle(nullptr))) << "by its atom";
    EXPECT_FALSE(classes.Registered(u"OpenGL"));
}

TEST(WindowClassesTest, EachNameHasAnAtomOfItsOwn) {
    WindowClasses classes;
    const WNDCLASSW first = ClassNamed(u"First"), second = ClassNamed(u"Second");
    const ATOM firstAtom = classes.Register(&first);
    const ATOM secondAtom = classes.Register(&second);
    // Checked before the comparison because a single failed registration, 0 against a real atom,
    // would also count as different.
    EXPECT_NE(firstAtom, 0);
    EXPECT_NE(secondAtom, 0);
    EXPECT_NE(firstAtom, secondAtom);
}

}  // namespace
