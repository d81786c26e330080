/*
 * Reads a window property in one request and copies it into a vector or string, so that Xlib's
 * buffer can be freed before the caller sees the result.
 */
#include "platform/x11/connection/x11_properties.h"

namespace x11 {

namespace {

// XGetWindowProperty's answer, freed with it.
struct PropertyReply {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~PropertyReply() {
        if (data != nullptr) XFree(data);
    }
};

bool Read(Display* display, Window window, Atom property, Atom type, long longest, int format,
          PropertyReply& reply) {
    // What lies beyond `longest` is left unread. The limit counts 32-bit units for both formats: 4
    // allows four longs, or 16 bytes of text.
    unsigned long remaining = 0;
    // A missing property comes back with type None and format 0, so a successful call alone does
    // not prove a match.
    return XGetWindowProperty(display, window, property, 0, longest, False, type, &reply.type, &reply.format,
                              &reply.count, &remaining, &reply.data) == Success &&
           reply.data != nullptr && reply.type == type && reply.format == format;
}

}  // namespace

std::optional<std::vector<long>> ReadLongProperty(Display* display, Window window, Atom property, Atom type,
                                                     long longest) {
    PropertyReply reply;
    if (!Read(display, window, property, type, longest, 32, reply)) return std::nullopt;
    const long* items = reinterpret_cast<const long*>(reply.data);  // Xlib gives format 32 as longs
    return std::vector<long>(items, items + reply.count);
}

std::optional<std::string> ReadTextProperty(Display* display, Window window, Atom property, Atom type,
                                               long longest) {
    PropertyReply reply;
    if (!Read(display, window, property, type, longest, 8, reply)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(reply.data), reply.count);
}

}  // namespace x11
