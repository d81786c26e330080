/*
 * Interns the atom names in one batch for a single display and answers lookups from that table
 * while that display is the remembered one. A lookup for another display makes its own server
 * request.
 */
#include "platform/x11/connection/x11_atoms.h"

#include <cstddef>

namespace x11 {

namespace {

constexpr std::size_t atomCount = static_cast<std::size_t>(AtomName::Count);

const char* const atomNames[atomCount] = {
#define X11_ATOM_TEXT(name, text) text,
    X11_LAYER_ATOMS(X11_ATOM_TEXT)
#undef X11_ATOM_TEXT
};

Display* internedFor = nullptr;
Atom atoms[atomCount] = {};

}  // namespace

void InternAtoms(Display* display) {
    if (XInternAtoms(display, const_cast<char**>(atomNames), static_cast<int>(atomCount), False, atoms) != 0) {
        // Set only when every name was interned; otherwise AtomOf keeps asking name by name.
        internedFor = display;
    }
}

void ForgetAtoms() { internedFor = nullptr; }

Atom AtomOf(Display* display, AtomName which) {
    const std::size_t index = static_cast<std::size_t>(which);
    if (display == internedFor) return atoms[index];
    return XInternAtom(display, atomNames[index], False);
}

}  // namespace x11
