/*
 * Sets the GL state for a frame in one order: clear, reset the modelview to a camera aimed at the
 * origin, enable the scene state, then place light 1. The light position is given after the camera
 * is set, so GL transforms it by that view and the light stays fixed in the scene as the eye
 * moves. The snapshot setup makes no fog calls, so fog enabled by an earlier normal frame stays
 * enabled.
 */
#include "FrameState.h"

#include <GL/glu.h>

#include "GLFunctions.h"  // kSceneClearColour

namespace {

constexpr GLfloat kSnapshotBackground[4] = {0.8f, 0.8f, 0.8f, 0.0f};

void lookAtOrigin(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ)
{
    // Without the reset, gluLookAt would multiply onto the last frame's view.
    glLoadIdentity();
    gluLookAt(eyeX, eyeY, eyeZ, 0, 0, 0, 0, 1, 0);
}

// Line smoothing, alpha blending, depth test, smooth shading and lighting, as both frames use them.
void enableSceneState()
{
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
}

void setLight(const GLfloat* position)
{
    const GLfloat LightAmbient[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat LightDiffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, LightAmbient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, LightDiffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
}

}  // namespace

void setNormalFrameState(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ)
{
    const GLint fogMode[] = {GL_EXP, GL_EXP2, GL_LINEAR};
    const GLfloat fogColor[] = {0.7f, 0.7f, 0.8f, 0.5f};
    const GLfloat LightPosition[] = {0.0f, 1.0f, 0.0f, 1.0f};

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    lookAtOrigin(eyeX, eyeY, eyeZ);

    glFogi(GL_FOG_MODE, fogMode[2]);
    glFogfv(GL_FOG_COLOR, fogColor);
    // Density applies only to the exponential modes, so in linear mode it has no effect; at 80
    // units the linear factor is (100 - 80) / (100 - 60) = 0.5.
    glFogf(GL_FOG_DENSITY, 0.5f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, 60.0f);
    glFogf(GL_FOG_END, 100.0f);
    glEnable(GL_FOG);

    enableSceneState();
    setLight(LightPosition);
}

void setSnapshotFrameState(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ)
{
    const GLfloat LightPosition[] = {0.0f, -40.0f, 40.0f, 1.0f};

    glClearColor(kSnapshotBackground[0], kSnapshotBackground[1], kSnapshotBackground[2], kSnapshotBackground[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(kSceneClearColour[0], kSceneClearColour[1], kSceneClearColour[2], kSceneClearColour[3]);
    lookAtOrigin(eyeX, eyeY, eyeZ);

    enableSceneState();
    setLight(LightPosition);
}
