// The frame drawn through freeglut's own main loop: the display callback draws
// and swaps, the idle callback asks for the next frame at once.
#include <GL/freeglut.h>

#include "bench/peer_frame.h"

namespace {

void Display() {
    peer::DrawFrame();
    glutSwapBuffers();
}

void OnKey(unsigned char key, int, int) {
    if (key == 27) {  // Escape
        glutLeaveMainLoop();
    }
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    // GLUT_DEPTH asks for any depth buffer; "depth>=16" in a display string says
    // the same request the other programs make.
    glutInitDisplayString("rgba double depth>=16");
    glutInitWindowSize(peer::windowWidth, peer::windowHeight);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutCreateWindow("vorngl bench: freeglut");
    peer::ResizeViewport(peer::windowWidth, peer::windowHeight);
    peer::InitRenderState();
    glutDisplayFunc(Display);
    glutReshapeFunc(peer::ResizeViewport);
    glutKeyboardFunc(OnKey);
    glutIdleFunc(glutPostRedisplay);
    glutMainLoop();
    return 0;
}
