// Drawn shapes: finished strokes kept as coloured 3D line strips.
#ifndef UOBJECT_H
#define UOBJECT_H

#include <vector>

#include "Basics.h"

class uObject {
public:
    pointListNode* coords;  // the shape's points in drawing order, never empty
    int ID;                 // not used: a shape is known by its place in objectList
    float color[3];         // red, green, blue, 0 to 1

    uObject();
    uObject(float xx, float yy, float zz, float r, float g, float b);
    // NOTE: frees nothing: the point list is freed by Wipe, which objectCleanUp calls at exit.
    ~uObject();
    // A point list has one holder: a shape is never copied or assigned, and a move takes the list
    // and leaves other with none, so that objectList can hold shapes by value.
    uObject(const uObject&) = delete;
    uObject& operator=(const uObject&) = delete;
    uObject(uObject&& other) noexcept;
    void AddCoords(float xx, float yy, float zz);
    // One GL_LINE_STRIP through the points; colour and width are the caller's.
    void DrawObject();
    void Throw(float cXX, float cYY, float cZZ);
    // Frees the point list; coords is left dangling.
    void Wipe();
};

extern std::vector<uObject> objectList;  // every stored shape, in the order made

void drawObjects();
void moveuObject(int ID, float oX, float oY, float oZ);
void movePoint(int ID, int pX, int pY, int nX, int nY);
void moveAll(float ofX, float ofY, float ofZ);
// Exit handler: frees every shape's points.
void objectCleanUp();
// Stores a copy of a finished stroke in the pen colour; the stroke stays the caller's.
void makeShape(pointListNode* startcoords);

#endif
