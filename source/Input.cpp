#include "Input.h"

#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "Explosions.h"
#include "Globals.h"
#include "Interface.h"
#include "uObject.h"

// --- Hand and camera ---
float mX = 0;
float mY = 0;
float mZ = 0;
float camX = 0;
float camY = 0;
float camZ = 0;
float AngleOfRotation = -90.0f;

// --- Pointer handlers' own state ---
int drawing = 0;
int rotating = 0;
int prevX = 0;
int mouseDownY = 0;

// --- The stroke being captured ---
pointListNode* movementSlate = nullptr;
int wiped = 0;

namespace {

constexpr float kUnitsPerPixel = 0.035f;  // ground units per pointer pixel at the start height
constexpr float kDegToRad = 0.0174532925f;
constexpr float kOrbitDegreesPerPixel = 0.1f;
constexpr float kOrbitRadius = 20;
constexpr float kEyeRisePerPixel = 0.0005f;
constexpr float kPoleLookAheadPerPixel = 0.01f;
constexpr float kPoleStepPerPixel = 0.005f;
constexpr float kPoleTop = 4;
constexpr int kStrokeEvery = 3;  // one drag event in three stores a stroke point

// Row where the right button went down on the height pole: the reference of the pole drag.
int heightPoleDownY = 0;

// Last node of movementSlate, so that a stroke point is appended without walking the stroke.
pointListNode* slateTail = nullptr;

void orbit(int xx, int yy)
{
    float difference = static_cast<float>(xx - prevX) * kOrbitDegreesPerPixel;
    AngleOfRotation = AngleOfRotation + difference;
    prevX = xx;
    float r = AngleOfRotation * kDegToRad;
    camX = kOrbitRadius * cosf(r) + sinf(r);
    camZ = cosf(r) - kOrbitRadius * sinf(r);
    int ydiff = mouseDownY - yy;
    float candidate = camY + kEyeRisePerPixel * static_cast<float>(ydiff);
    if (candidate >= 0)
        camY = candidate;
}

void moveHandHeight(int yy)
{
    int ydiff = heightPoleDownY - yy;
    float lookAhead = mY + kPoleLookAheadPerPixel * static_cast<float>(ydiff);
    if (lookAhead >= 0 && lookAhead <= kPoleTop)
        mY = mY + kPoleStepPerPixel * static_cast<float>(ydiff);
}

void releaseRight()
{
    if (movingPlate == 1) {
        if (mouseOverSave == 1) {
            std::cout << "moved all back by " << mX << "," << mZ << std::endl;
            dropPlate(0, 0);
            writeShot(1);
        } else {
            dropPlate(mX, mZ);
        }
        movingPlate = 0;
    }
    changingHeight = 0;
    if (holdingBomb == 1) {
        makeNewExplosion(mX, mY, mZ, 20, pen.red, pen.green, pen.blue, 5.0f);
        holdingBomb = 0;
    }
}

}  // namespace

// The pointer is measured from the window's centre. The view keeps its vertical field of view at
// any window size, so a pixel spans more ground the lower the window: the hand stays under the
// pointer in the picture.
void updateMousePos(int xx, int yy)
{
    // A reshape never records a height below 1; the mapping stays finite whatever it holds.
    const float height = static_cast<float>(std::max(windowHeight, 1));
    float unitsPerPixel = kUnitsPerPixel * (static_cast<float>(kStartHeight) / height);
    float x = (static_cast<float>(xx) - static_cast<float>(windowWidth) / 2.0f) * unitsPerPixel;
    float z = (static_cast<float>(yy) - height / 2.0f) * unitsPerPixel;
    float radiansVersion = -AngleOfRotation * kDegToRad;
    float newX = x * sinf(radiansVersion) + z * cosf(radiansVersion);
    float newZ = -(x * cosf(radiansVersion) - z * sinf(radiansVersion));
    mX = newX;
    mZ = newZ;
}

void PassiveMotion(int xx, int yy)
{
    updateMousePos(xx, yy);
    if (checkMouseOver(mX, mZ) == 1)
        penUP = 0;
}

void ClickedMotion(int xx, int yy)
{
    static int count = 0;

    checkMouseOver(mX, mZ);  // keeps mouseOverSave and the outlines current while a button is held
    if (rotating == 1)
        orbit(xx, yy);
    if (drawing == 1 && penUP == 0) {
        updateMousePos(xx, yy);
        if (count == kStrokeEvery - 1) {
            storeMovement(mX, mY, mZ);
            count = 0;
        } else {
            count = count + 1;
        }
    }
    if (changingHeight == 1)
        moveHandHeight(yy);
    if (movingPlate == 1)
        updateMousePos(xx, yy);
    if (holdingBomb == 1)
        updateMousePos(xx, yy);
}

void ButtonClick(int button, int state, int xx, int yy)
{
    if (button == GLUT_MIDDLE_BUTTON) {
        if (state == GLUT_DOWN) {
            prevX = xx;
            mouseDownY = yy;
            rotating = 1;
        } else if (state == GLUT_UP) {
            rotating = 0;
        }
    } else if (button == GLUT_LEFT_BUTTON) {
        if (state == GLUT_DOWN) {
            checkClick(mX, mZ, 1);
            if (penUP == 0)
                drawing = 1;
        } else if (state == GLUT_UP) {
            makeShape(movementSlate);
            wipeSlate();
            drawing = 0;
        }
    } else if (button == GLUT_RIGHT_BUTTON) {
        if (state == GLUT_DOWN) {
            checkClick(mX, mZ, 2);
            if (changingHeight == 1)
                heightPoleDownY = yy;
            if (movingPlate == 1)
                std::cout << "You just picked up a plate\n";
        } else if (state == GLUT_UP) {
            releaseRight();
        }
    }
}

void storeMovement(float xx, float yy, float zz)
{
    if (wiped == 0) {
        movementSlate = makepointList(xx, yy, zz);
        slateTail = movementSlate;
        wiped = 1;
    } else {
        slateTail->next = makepointList(xx, yy, zz);
        slateTail = slateTail->next;
    }
}

void wipeSlate()
{
    if (wiped == 1) {
        destroypointList(movementSlate);
        wiped = 0;
        movementSlate = nullptr;
        slateTail = nullptr;
    }
}

void drawMovementPath()
{
    if (movementSlate == nullptr)
        return;
    glColor3f(pen.red, pen.green, pen.blue);
    glLineWidth(4.0f);
    glBegin(GL_LINE_STRIP);
    for (pointListNode* point = movementSlate; point != nullptr; point = point->next)
        glVertex3f(point->x, point->y, point->z);
    glEnd();
}
