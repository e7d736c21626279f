/*
 * Keeps finished strokes as shapes in objectList, then draws, moves and frees them. makeShape
 * copies a caller's point list into a new uObject in the pen colour and moves it into objectList.
 * The draw and move functions walk each shape's linked point list and change points in place,
 * finding a shape by its index. Point lists are freed only by objectCleanUp, through Wipe, after
 * which every coords pointer dangles.
 */
#include "uObject.h"

#include <GL/gl.h>

#include <cmath>
#include <iostream>
#include <utility>

#include "Interface.h"

std::vector<uObject> objectList;

namespace {

constexpr float kShapeAlpha = 0.8f;
constexpr float kShapeLineWidth = 10.0f;

// The stored shape at position ID, or null when there is none.
uObject* shapeAt(int ID)
{
    // A negative ID or one past the end gives null, so moveuObject and movePoint quietly do
    // nothing for an unknown shape.
    if (ID < 0 || static_cast<size_t>(ID) >= objectList.size())
        return nullptr;
    return &objectList[static_cast<size_t>(ID)];
}

}  // namespace

uObject::uObject() : ID(0)
{
    std::cout << "WARNING: Dont use a default constructor for this class!" << std::endl;
    // Even this constructor gives the shape one point, so coords is never empty.
    coords = makepointList(0, 0, 0);
    color[0] = 1.0f;
    color[1] = 1.0f;
    color[2] = 1.0f;
}

uObject::uObject(float xx, float yy, float zz, float r, float g, float b) : ID(0)
{
    coords = makepointList(xx, yy, zz);
    color[0] = r;
    color[1] = g;
    color[2] = b;
}

uObject::uObject(uObject&& other) noexcept
    : coords(other.coords), ID(other.ID), color{other.color[0], other.color[1], other.color[2]}
{
    // Leaves the moved-from shape without a list, so when the vector regrows only the new element
    // holds the points.
    other.coords = nullptr;
}

uObject::~uObject() {}

void uObject::AddCoords(float xx, float yy, float zz)
{
    addtopointList(coords, xx, yy, zz);
}

void uObject::DrawObject()
{
    glBegin(GL_LINE_STRIP);
    for (pointListNode* point = coords; point != nullptr; point = point->next)
        glVertex3f(point->x, point->y, point->z);
    glEnd();
}

void uObject::Throw(float cXX, float cYY, float cZZ)
{
    (void)cXX;
    (void)cYY;
    (void)cZZ;
}

void uObject::Wipe()
{
    destroypointList(coords);
}

void drawObjects()
{
    for (uObject& shape : objectList) {
        const GLfloat colour[4] = {shape.color[0], shape.color[1], shape.color[2], kShapeAlpha};
        // Each shape sets its own width and puts back 1, so lines drawn after the shapes keep the
        // default.
        glLineWidth(kShapeLineWidth);
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
        shape.DrawObject();
        glLineWidth(1.0f);
    }
}

void moveuObject(int ID, float oX, float oY, float oZ)
{
    uObject* shape = shapeAt(ID);
    if (shape == nullptr)
        return;
    for (pointListNode* point = shape->coords; point != nullptr; point = point->next) {
        point->x += oX;
        point->y += oY;
        point->z += oZ;
    }
}

void movePoint(int ID, int pX, int pY, int nX, int nY)
{
    uObject* shape = shapeAt(ID);
    if (shape == nullptr)
        return;
    for (pointListNode* point = shape->coords; point != nullptr; point = point->next) {
        // Matches exactly against whole-number coordinates and moves only the first such point; a
        // point at 3.5 is never found.
        if (point->x == static_cast<float>(pX) && point->y == static_cast<float>(pY)) {
            point->x = static_cast<float>(nX);
            point->y = static_cast<float>(nY);
            return;
        }
    }
}

void moveAll(float ofX, float ofY, float ofZ)
{
    (void)ofY;  // heights stay as drawn
    // Shifts x and z only, so every shape slides over the ground and keeps its height.
    for (uObject& shape : objectList)
        for (pointListNode* point = shape.coords; point != nullptr; point = point->next) {
            point->x += ofX;
            point->z += ofZ;
        }
}

void objectCleanUp()
{
    for (uObject& shape : objectList)
        shape.Wipe();
    std::cout << "Cleaned up after myself...mmmm....lemon fresh\n";
}

void makeShape(pointListNode* startcoords)
{
    if (startcoords == nullptr)
        return;
    const float sensitivity = 0.01f;
    uObject newobject(startcoords->x, startcoords->y, startcoords->z, pen.red, pen.green, pen.blue);
    const float firstcoords[3] = {startcoords->x, startcoords->y, startcoords->z};
    float lastcoords[3] = {firstcoords[0], firstcoords[1], firstcoords[2]};

    // Copied through a tail pointer, so a long stroke is copied in one pass.
    pointListNode* tail = newobject.coords;
    for (pointListNode* point = startcoords->next; point != nullptr; point = point->next) {
        tail->next = makepointList(point->x, point->y, point->z);
        tail = tail->next;
        lastcoords[0] = point->x;
        lastcoords[1] = point->y;
        lastcoords[2] = point->z;
    }

    float differencefirstlast[3];
    for (int axis = 0; axis < 3; ++axis)
        differencefirstlast[axis] = lastcoords[axis] - firstcoords[axis];
    // Closes a stroke that ends within 0.01 of its start on every axis by repeating the first
    // point. A one-point stroke differs by 0 on each axis, so it becomes two identical points.
    if (std::fabs(differencefirstlast[0]) < sensitivity && std::fabs(differencefirstlast[1]) < sensitivity &&
        std::fabs(differencefirstlast[2]) < sensitivity) {
        tail->next = makepointList(firstcoords[0], firstcoords[1], firstcoords[2]);
    }

    objectList.push_back(std::move(newobject));
}
