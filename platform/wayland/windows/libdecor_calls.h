// libdecor, loaded when it is first needed where it is installed: a machine without
// it still runs the layer, with windows that have no title bar where the compositor
// draws none. Its header gives the types; the calls go through this table.
#pragma once

#include <libdecor.h>

namespace wayland {

#define VORNGL_LIBDECOR_CALLS(CALL)                                                                   \
    CALL(libdecor_new)                                                                                \
    CALL(libdecor_dispatch)                                                                           \
    CALL(libdecor_decorate)                                                                           \
    CALL(libdecor_frame_unref)                                                                        \
    CALL(libdecor_frame_set_title)                                                                    \
    CALL(libdecor_frame_set_app_id)                                                                   \
    CALL(libdecor_frame_set_parent)                                                                   \
    CALL(libdecor_frame_unset_capabilities)                                                           \
    CALL(libdecor_frame_set_min_content_size)                                                         \
    CALL(libdecor_frame_set_max_content_size)                                                         \
    CALL(libdecor_frame_get_xdg_toplevel)                                                             \
    CALL(libdecor_frame_map)                                                                          \
    CALL(libdecor_frame_commit)                                                                       \
    CALL(libdecor_state_new)                                                                          \
    CALL(libdecor_state_free)                                                                         \
    CALL(libdecor_configuration_get_content_size)                                                     \
    CALL(libdecor_configuration_get_window_state)

struct LibdecorCalls {
#define VORNGL_LIBDECOR_FIELD(name) decltype(&::name) name = nullptr;
    VORNGL_LIBDECOR_CALLS(VORNGL_LIBDECOR_FIELD)
#undef VORNGL_LIBDECOR_FIELD
};

// The calls, once ClientSideDecorations() (windows.h) has given a context; before
// that, or where libdecor could not be loaded, every entry is null.
const LibdecorCalls& Libdecor();

}  // namespace wayland
