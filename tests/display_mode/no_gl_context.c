/* Preloaded into the program: no GL rendering context can be had, so that window
   creation fails after the display mode has been switched. */
#include <stddef.h>

typedef struct GlxContextRecord* GLXContext;

GLXContext glXCreateNewContext(void* display, void* config, int renderType, GLXContext shareList, int direct) {
    (void)display;
    (void)config;
    (void)renderType;
    (void)shareList;
    (void)direct;
    return NULL;
}
