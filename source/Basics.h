// Singly linked lists of 3D points: every piece of geometry is held in one.
#ifndef BASICS_H
#define BASICS_H

// One point of a list; a list is the pointer to its first node, null is empty.
typedef struct pointListNode {
    float x;
    float y;
    float z;
    pointListNode* next;  // following node, null in the last one
} pointListNode;

// A new one-point list holding (xx, yy, zz).
pointListNode* makepointList(float xx, float yy, float zz);
// Appends (xx, yy, zz) after the last node. NOTE: walks the whole list; listname must not be null.
void addtopointList(pointListNode* listname, float xx, float yy, float zz);
// Frees every node from start on; always returns 0.
int destroypointList(pointListNode* start);
// Number of nodes, 0 for null.
int lengthLL(pointListNode* list);
// 1 when num is greater than 0, else 0 (also for -0 and NaN).
int positivef(float num);
// Writes one "x,y,z" line per node to standard output.
void printpointList(pointListNode* listname);

#endif
