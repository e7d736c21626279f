// The GL state that each kind of frame sets before it draws: the program's frames and the
// benchmarks' own renderers of the normal frame set it with these, so that they draw alike.
#ifndef FRAMESTATE_H
#define FRAMESTATE_H

#include <GL/gl.h>

// Clears the frame, sets the camera at the eye looking at the origin with +Y up, linear fog from
// 60 to 100 units, blending, line smoothing, depth test, smooth shading, lighting, and light 1 at
// (0, 1, 0), just above the origin.
void setNormalFrameState(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ);
// Clears the frame to light grey (and sets the scene's clear colour back for later clears), the
// same camera, scene state and light 1, here at (0, -40, 40); no fog calls.
void setSnapshotFrameState(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ);

#endif
