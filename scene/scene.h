// Everything the program says to OpenGL. Each routine acts on the rendering context
// current on the calling thread; with none current it has no lasting effect.
#pragma once

// Viewport and 45-degree perspective projection for a client area of this size.
void ResizeViewport(int width, int height);

// The fixed render state of a new rendering context. Always true.
bool InitRenderState();

// Draws one frame: this is where a scene goes. Always true; the caller swaps.
bool DrawFrame();
