/*
 * Keeps the registered classes in a list searched by folded name and module, and beside it a map
 * from folded names to atoms. Lookups first reduce a name or an atom to the same key, then compare
 * keys, so both ways of naming a class reach the same entry. Unregistering removes the class but
 * not its atom.
 */
#include "platform/win32_model/window_classes.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/handle_values.h"

namespace win32_model {
namespace {

constexpr std::uintptr_t programModule = 0x400000;  // where a Win32 program's image is loaded
constexpr std::size_t longestName = 255;            // an atom's name
constexpr unsigned firstAtom = 0xC000, lastAtom = 0xFFFF;  // the atoms Win32 gives names

// Win32 compares class names by their upper-case forms, one UTF-16 unit at a time,
// beyond ASCII too. The C.UTF-8 locale has Unicode's case mappings whatever locale
// the program runs in; without it only ASCII letters fold.
locale_t UnicodeCaseLocale() {
    // Made once, on the first character beyond ASCII, and kept; a failure is kept too, as a null
    // locale.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char16_t UpperCase(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - u'a' + u'A');
    if (unit < 0x80 || UnicodeCaseLocale() == static_cast<locale_t>(nullptr)) return unit;
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), UnicodeCaseLocale());
    // One unit gives one unit, so folding never changes a name's length; a result that does not
    // fit in 16 bits leaves the unit as it was.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

std::u16string Folded(std::u16string name) {
    std::transform(name.begin(), name.end(), name.begin(), UpperCase);
    return name;
}

HINSTANCE InstanceOrProgram(HINSTANCE instance) { return instance != nullptr ? instance : ModuleHandle(nullptr); }

bool AcceptedName(LPCWSTR name) {
    // Tested before the length is taken: an atom in place of a name is a small number, not an
    // address that can be read.
    if (name == nullptr || IS_INTRESOURCE(name)) return false;
    const std::size_t length = std::char_traits<char16_t>::length(name);
    return length >= 1 && length <= longestName;
}

}  // namespace

HINSTANCE ModuleHandle(LPCWSTR moduleName) {
    return moduleName == nullptr ? MakeHandle<HINSTANCE>(programModule) : nullptr;
}

ATOM WindowClasses::Register(const WNDCLASSW* windowClass) {
    // A class without a window procedure registers, as on Win32.
    if (windowClass == nullptr || !AcceptedName(windowClass->lpszClassName) || windowClass->cbClsExtra < 0 ||
        windowClass->cbWndExtra < 0) {
        return 0;
    }
    const HINSTANCE instance = InstanceOrProgram(windowClass->hInstance);
    const std::u16string name(windowClass->lpszClassName);
    const std::u16string key = Folded(name);
    const bool taken = std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& entry) {
        // Both must match, so two modules may each have a class of one name, and the two share its
        // atom.
        return entry.key == key && entry.windowClass->fields.hInstance == instance;
    });
    if (taken) return 0;
    auto atom = atoms_.find(key);
    if (atom == atoms_.end()) {
        // Entries are never erased from the map, so its size gives the next unused atom: 0xC000
        // for the first name, 0xC001 for the second. After 16384 names a new one fails, while
        // known names still register.
        const unsigned next = firstAtom + static_cast<unsigned>(atoms_.size());
        if (next > lastAtom) return 0;
        atom = atoms_.emplace(key, static_cast<ATOM>(next)).first;
    }
    // Allocated on its own, so that a pointer from Find stays valid when the list grows or another
    // class is erased.
    auto registered = std::make_unique<WindowClass>();
    registered->name = name;
    registered->atom = atom->second;
    registered->fields = *windowClass;
    // Position resolves a null instance in the same way, so a class registered with null is found
    // with null or with the program's module.
    registered->fields.hInstance = instance;
    registered->fields.lpszClassName = nullptr;
    registered->fields.lpszMenuName = nullptr;
    registrations_.push_back(Registration{key, std::move(registered)});
    return atom->second;
}

BOOL WindowClasses::Unregister(LPCWSTR nameOrAtom, HINSTANCE instance) {
    const auto found = Position(nameOrAtom, instance);
    // Erasing destroys the class object, and pointers to it with it, hence the refusal while
    // windows are counted.
    if (found == registrations_.end() || found->windowClass->liveWindows > 0) return FALSE;
    registrations_.erase(found);
    return TRUE;
}

WindowClass* WindowClasses::Find(LPCWSTR nameOrAtom, HINSTANCE instance) {
    const auto found = Position(nameOrAtom, instance);
    return found != registrations_.end() ? found->windowClass.get() : nullptr;
}

bool WindowClasses::Registered(LPCWSTR nameOrAtom) const {
    const std::u16string key = KeyOf(nameOrAtom);
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [&](const Registration& entry) { return !key.empty() && entry.key == key; });
}

std::u16string WindowClasses::KeyOf(LPCWSTR nameOrAtom) const {
    if (nameOrAtom == nullptr) return {};
    if (!IS_INTRESOURCE(nameOrAtom)) return Folded(nameOrAtom);
    const ATOM atom = static_cast<ATOM>(HandleValue(nameOrAtom));
    // The map is ordered by name, so an atom is found by going through its entries. The atom of an
    // unregistered class still gives a key, which then matches no registration.
    for (const auto& entry : atoms_) {
        if (entry.second == atom) return entry.first;
    }
    return {};
}

std::vector<WindowClasses::Registration>::iterator WindowClasses::Position(LPCWSTR nameOrAtom, HINSTANCE instance) {
    const std::u16string key = KeyOf(nameOrAtom);
    const HINSTANCE module = InstanceOrProgram(instance);
    // Gives the end of the list when nothing matches, so callers compare before they use the
    // result.
    return std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& entry) {
        return !key.empty() && entry.key == key && entry.windowClass->fields.hInstance == module;
    });
}

}  // namespace win32_model
