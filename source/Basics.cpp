/*
 * Builds, extends, counts, prints and frees singly linked point lists; each node comes from new in
 * makepointList, so a list is given back only through destroypointList, which deletes it node by
 * node.
 */
#include "Basics.h"

#include <iostream>

pointListNode* makepointList(float xx, float yy, float zz)
{
    pointListNode* node = new pointListNode;
    node->x = xx;
    node->y = yy;
    node->z = zz;
    node->next = nullptr;
    return node;
}

void addtopointList(pointListNode* listname, float xx, float yy, float zz)
{
    pointListNode* last = listname;
    // Finding the tail takes one hop per node, so a list of n points needs n-1 hops before each
    // append.
    while (last->next != nullptr)
        last = last->next;
    last->next = makepointList(xx, yy, zz);
}

int destroypointList(pointListNode* start)
{
    while (start != nullptr) {
        pointListNode* following = start->next;
        delete start;
        start = following;
    }
    return 0;
}

int lengthLL(pointListNode* list)
{
    int length = 0;
    for (; list != nullptr; list = list->next)
        ++length;
    return length;
}

int positivef(float num)
{
    return num > 0 ? 1 : 0;
}

void printpointList(pointListNode* listname)
{
    for (; listname != nullptr; listname = listname->next)
        std::cout << listname->x << "," << listname->y << "," << listname->z << std::endl;
}
