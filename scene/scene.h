// Everything the program says to OpenGL: the place where a scene is drawn. Each
// routine acts on the rendering context current on the calling thread; with none
// current it has no lasting effect.
//
// A context's life: the window makes one, calls ResizeViewport with the size it
// asked for and then InitRenderState; from then on ResizeViewport follows every
// size the window is given, and DrawFrame draws each frame while the window is not
// minimised. F1 ends the context with its window and makes a new one, which gets
// the same sequence: every state a scene keeps in GL (lights, textures, display
// lists, a toggled GL_LIGHTING) is gone and is set again in InitRenderState, from
// the scene's own variables, which live on.
//
// While it draws, the scene reads the keys and the time from FrameInput
// (scene/scene_input.h, included here). A scene's file includes this header before
// <GL/gl.h>: on Windows it brings <windows.h> as the program needs it, wide.
#pragma once

#include "scene/scene_input.h"

// Viewport and 45-degree perspective projection for a client area of this size;
// after every size change, and once for every new context before InitRenderState.
void ResizeViewport(int width, int height);

// The render state of a new rendering context: runs once for every context, at the
// start and after each F1, so it is where lights, textures and display lists are
// made and the scene's toggles applied again. False makes the window fail to open.
bool InitRenderState();

// Draws one frame: this is where a scene goes. The caller swaps. False ends the
// program.
bool DrawFrame();
