// The image library's utilities, for the browser: only their start-up (see il.h).
#ifndef IL_ILU_H
#define IL_ILU_H

#include <IL/il.h>

#ifdef __cplusplus
extern "C" {
#endif

void iluInit(void);

#ifdef __cplusplus
}
#endif

#endif
