// Triangle models: two parallel point lists, corners and their normals, and the model file reader.
#ifndef OBJFUNCTIONS_H
#define OBJFUNCTIONS_H

#include "Basics.h"

class OBJFile {
public:
    pointListNode* faces;    // every triangle's three corners, in drawing order
    pointListNode* normals;  // one normal per corner, same order as faces
    float color[3];          // unused: the caller's material gives the colour

    // Starts both lists with one degenerate triangle at the origin, so neither is ever empty.
    OBJFile();
    // Frees both lists.
    ~OBJFile();
    // Each model is used in place through its global: a copy would free the lists a second time.
    OBJFile(const OBJFile&) = delete;
    OBJFile& operator=(const OBJFile&) = delete;
    // Reads a model file and appends its triangles; reports progress on standard output.
    void LoadInObjectFile(char* objfilename);
    // Issues all corners as one GL_TRIANGLES primitive; sets no material and no transform.
    void DrawObject();
    void Wipe();
};

#endif
