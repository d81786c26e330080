// The program's frame on Emscripten's own GLFW (-sUSE_GLFW=3): a 1024 x 768 window,
// the same render state and perspective, cleared dark red each frame, at the
// browser's rate through emscripten_set_main_loop. The page counts its frames as the
// web layer's does (window.vornglFrames, window.vornglFirstFrameAt).
#include <GL/gl.h>
#include <GL/glu.h>
#include <GLFW/glfw3.h>
#include <emscripten.h>

namespace {

GLFWwindow* window = nullptr;

void CountFrame() {
    EM_ASM({
        if (!window.vornglFrames) window.vornglFirstFrameAt = performance.now();
        window.vornglFrames = (window.vornglFrames || 0) + 1;
    });
}

void Frame() {
    if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
        glfwDestroyWindow(window);
        glfwTerminate();
        emscripten_force_exit(0);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glfwSwapBuffers(window);
    CountFrame();
}

}  // namespace

int main() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    window = glfwCreateWindow(1024, 768, "Vorn's OpenGL Framework", nullptr, nullptr);
    if (window == nullptr) return 1;
    glfwMakeContextCurrent(window);
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1024.0 / 768.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glClearColor(0.5f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    emscripten_set_main_loop(Frame, 0, 1);
}
