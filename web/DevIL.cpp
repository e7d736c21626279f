// The image library's start-up functions that the program calls, for the browser, where they have
// nothing to do: the snapshot's capture and encoding are SnapshotFile.cpp's.
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>

extern "C" {

void ilInit() {}

void iluInit() {}

ILboolean ilutInit()
{
    return 1;
}

}  // extern "C"
