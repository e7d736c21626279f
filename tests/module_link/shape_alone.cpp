// A program that links the shape module object (shape-module.o) alone: besides the point lists
// (Basics), the module takes only the pen from the other modules, which this defines.
#include "Interface.h"

mypen pen;

int main()
{
    return 0;
}
