// Found before the system's own header for the files in decisions/: they decide from
// plain values for every layer and are tested without a compositor.
#error "platform/decisions/ is free of Wayland and EGL: wayland-client.h belongs in the layer that calls them"
