// The frame drawn through GLFW. GLFW has no call that takes one event: a pass
// polls whatever is queued with glfwPollEvents, the library's own idiom.
#include <GLFW/glfw3.h>

#include <cstdio>

#include "bench/peer_frame.h"

namespace {

void OnKey(GLFWwindow* window, int key, int, int action, int) {
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}

void OnFramebufferSize(GLFWwindow*, int width, int height) { peer::ResizeViewport(width, height); }

}  // namespace

int main() {
    if (!glfwInit()) {
        std::fprintf(stderr, "peer_glfw: glfwInit failed\n");
        return 1;
    }
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, peer::depthBits);
    GLFWwindow* window = glfwCreateWindow(peer::windowWidth, peer::windowHeight, "vorngl bench: GLFW", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "peer_glfw: glfwCreateWindow failed\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSetKeyCallback(window, OnKey);
    glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
    peer::ResizeViewport(peer::windowWidth, peer::windowHeight);
    peer::InitRenderState();

    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        peer::DrawFrame();
        glfwSwapBuffers(window);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
