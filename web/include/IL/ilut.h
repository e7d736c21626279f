// The image library's GL part, for the browser: its start-up and the capture of the screen
// (DevIL.cpp), which becomes the image that a snapshot saves.
#ifndef IL_ILUT_H
#define IL_ILUT_H

#include <IL/il.h>

#ifdef __cplusplus
extern "C" {
#endif

ILboolean ilutInit(void);
// Captures the viewport's part of the back buffer, as the desktop's ilutGLScreen does.
ILboolean ilutGLScreen(void);

#ifdef __cplusplus
}
#endif

#endif
