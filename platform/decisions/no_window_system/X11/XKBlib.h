// Found before the system's own header for the files in decisions/: they decide from
// plain values and are tested without a server, so they never see Xlib or GLX.
#error "platform/decisions/ is free of Xlib and GLX: X11/XKBlib.h belongs in the module that calls X"
