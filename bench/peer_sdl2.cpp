// The frame drawn through SDL2, written the way SDL2's documentation shows.
#include <SDL2/SDL.h>

#include <cstdio>

#include "bench/peer_frame.h"

namespace {

// Returns false when the event ends the program.
bool HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return false;
        case SDL_KEYDOWN:
            return event.key.keysym.sym != SDLK_ESCAPE;
        case SDL_WINDOWEVENT:
            // SIZE_CHANGED comes for every change of size, whether the user or a program call made
            // it; data1 and data2 carry the new width and height.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                peer::ResizeViewport(event.window.data1, event.window.data2);
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "peer_sdl2: %s\n", SDL_GetError());
        return 1;
    }
    // SDL reads these attributes when it creates the window, so they have to be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, peer::depthBits);
    SDL_Window* window = SDL_CreateWindow("vorngl bench: SDL2", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          peer::windowWidth, peer::windowHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    // A failed window leaves the context null too, so the one test below covers both failures and
    // SDL_GetError tells which it was.
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "peer_sdl2: %s\n", SDL_GetError());
        return 1;
    }
    peer::ResizeViewport(peer::windowWidth, peer::windowHeight);
    peer::InitRenderState();

    bool running = true;
    while (running) {
        SDL_Event event;
        // SDL_PollEvent returns 0 at once when nothing waits. Queued events are all handled before
        // the next frame, and one that ends the program leaves the loop without another draw.
        if (SDL_PollEvent(&event)) {
            running = HandleEvent(event);
            continue;
        }
        peer::DrawFrame();
        SDL_GL_SwapWindow(window);
    }
    // The context goes before the window it was made for, and SDL_Quit comes after both.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
