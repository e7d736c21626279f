// A program that links the explosions module object (explosions-module.o) alone: besides the point
// lists (Basics), the module takes only these from the other modules: the model bomb, with the
// model module object (model-module.o) for its class, the frame DrawGLScene, and the scene's clear
// colour, kSceneClearColour, a constant of GLFunctions.h.
#include "GLFunctions.h"
#include "Interface.h"

OBJFile bomb;

void DrawGLScene() {}

int main()
{
    return 0;
}
