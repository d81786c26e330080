# The web layer's modules, one folder each, from the bottom up: each calls only the
# modules listed before it, and tells a higher one through the watchers of
# windows/window_watchers.h, which layer_wiring.cpp sets. The web build takes its
# sources from these folders; tests/layering, in the Linux build, checks the order.
set(web_modules clock page windows gl display_modes screen_saver input message_box)
