// The desktop record on the root window as another client writes and reads it:
// the fields of a configuration ("WIDTH HEIGHT WIDTH_MM HEIGHT_MM CRTC MODE X Y
// ROTATION COUNT OUTPUT..."), read off the server by XRandR, then its owners
// ("; owner HOST program PID START guardian PID START" each), and the record
// written, replaced or deleted as a client other than the program would.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <sstream>
#include <string>
#include <vector>

namespace recordtext {

struct RecordFields {
    int width = 0, height = 0, widthMm = 0, heightMm = 0;
    unsigned long crtc = 0, mode = 0;
    int x = 0, y = 0;
    unsigned rotation = 1;
    std::vector<unsigned long> outputs;

    std::string Text() const {
        std::ostringstream text;
        text << width << ' ' << height << ' ' << widthMm << ' ' << heightMm << ' ' << crtc << ' ' << mode << ' ' << x
             << ' ' << y << ' ' << rotation << ' ' << outputs.size();
        for (unsigned long output : outputs) text << ' ' << output;
        return text.str();
    }
};

// The primary output's CRTC and the screen as they are now.
inline RecordFields ScreenNow(Display* display) {
    RecordFields fields;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    fields.width = attributes.width;
    fields.height = attributes.height;
    fields.widthMm = DisplayWidthMM(display, DefaultScreen(display));
    fields.heightMm = DisplayHeightMM(display, DefaultScreen(display));
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) return fields;
    if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, XRRGetOutputPrimary(display, root))) {
        fields.crtc = output->crtc;
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
            fields.mode = crtc->mode;
            fields.x = crtc->x;
            fields.y = crtc->y;
            fields.rotation = crtc->rotation;
            fields.outputs.assign(crtc->outputs, crtc->outputs + crtc->noutput);
            XRRFreeCrtcInfo(crtc);
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    return fields;
}

// The id of the mode of that name the server knows; 0 when it knows none.
inline unsigned long ModeNamed(Display* display, const std::string& name) {
    unsigned long id = 0;
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))) {
        for (int i = 0; i < resources->nmode; ++i) {
            if (name == resources->modes[i].name) id = resources->modes[i].id;
        }
        XRRFreeScreenResources(resources);
    }
    return id;
}

// A CRTC of the server that the primary output cannot be driven by; 0 when there is none.
inline unsigned long CrtcThePrimaryCannotUse(Display* display) {
    unsigned long found = 0;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) return 0;
    if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, XRRGetOutputPrimary(display, root))) {
        for (int i = 0; i < resources->ncrtc && found == 0; ++i) {
            bool usable = false;
            for (int j = 0; j < output->ncrtc; ++j) usable = usable || output->crtcs[j] == resources->crtcs[i];
            if (!usable) found = resources->crtcs[i];
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    return found;
}

// The configuration a record holds, without its owners.
inline std::string DesktopPart(const std::string& record) { return record.substr(0, record.find(';')); }

// The owners a record names, each "owner HOST program PID START guardian PID START".
inline std::vector<std::string> Owners(const std::string& record) {
    std::vector<std::string> owners;
    for (std::size_t at = record.find(';'); at != std::string::npos;) {
        const std::size_t next = record.find(';', at + 1);
        std::string owner = record.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        owners.push_back(owner.substr(owner.find_first_not_of(' ')));
        at = next;
    }
    return owners;
}

inline Atom RecordAtom(Display* display) { return XInternAtom(display, "_VORNGL_DESKTOP_CONFIGURATION", False); }

inline void WriteRecord(Display* display, const std::string& text) {
    XChangeProperty(display, DefaultRootWindow(display), RecordAtom(display), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(display, False);
}

inline void DeleteRecord(Display* display) {
    XDeleteProperty(display, DefaultRootWindow(display), RecordAtom(display));
    XSync(display, False);
}

}  // namespace recordtext
