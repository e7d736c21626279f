// The interaction state that the modules share. Each global is defined in exactly one module,
// named in its group heading; everything here lives for the whole run and owns no memory.
#ifndef GLOBALS_H
#define GLOBALS_H

#include <csignal>

#include "Basics.h"

// --- Hand and camera (Input) ---
extern float mX;    // hand position on the ground plane, world X
extern float mY;    // hand height above the ground plane, 0 to 4 through the height pole
extern float mZ;    // hand position on the ground plane, world Z
extern float camX;  // camera eye; the camera always looks at the origin with +Y up
extern float camY;  // camera eye height, never made negative by the orbit
extern float camZ;
extern float AngleOfRotation;  // view angle about Y in degrees; never wrapped

// --- Pen and modes (Interface), all 0 or 1 ---
extern int penUP;           // 1: pen lifted, no stroke is drawn and no pen tip shown
extern int changingHeight;  // the right button went down on the height pole
extern int movingPlate;     // a plate is carried
extern int holdingBomb;     // a bomb is carried
extern int mouseOverSave;   // the last hover test found the hand over the save chest

// --- Pointer handlers' own state (Input) ---
extern int drawing;     // left button held, pressed with the pen down
extern int rotating;    // middle button held: drags orbit the camera
extern int prevX;       // pointer column at the last orbit step
extern int mouseDownY;  // pointer row at the most recent middle-button press

// --- The stroke being captured (Input) ---
extern pointListNode* movementSlate;  // first captured point first; null when there is none
extern int wiped;                     // 1 exactly when movementSlate holds a list

// --- Window (main) ---
extern int window;  // the one GLUT window
// 1, and nothing changes it: main reads it once and registers the normal frame as the display and
// idle callback (with 0 it would register the snapshot frame).
extern int toggledrawInterface;

// --- Window size (GLFunctions): the size main makes the window with, then the last reshape's ---
constexpr int kStartWidth = 1024;  // pixels: the window's size at start, at which the pointer
constexpr int kStartHeight = 768;  // mapping is the fixed one
extern int windowWidth;            // pixels
extern int windowHeight;           // pixels, never 0

// --- Ending (GLFunctions) ---
// 1 once an ending signal (SIGTERM, SIGINT or SIGHUP) has come: the next frame of either kind then
// quits as Escape does. The only global of this header that the signal handlers touch.
extern volatile std::sig_atomic_t quitRequested;

#endif
