// The image library as the program uses it, for the browser, where DevIL does not run: only its
// start-up, which there is nothing to do for. The web layer captures the screen itself and encodes
// snapshots with a TIFF writer of its own (SnapshotFile.cpp).
#ifndef IL_IL_H
#define IL_IL_H

typedef unsigned char ILboolean;

#ifdef __cplusplus
extern "C" {
#endif

void ilInit(void);

#ifdef __cplusplus
}
#endif

#endif
