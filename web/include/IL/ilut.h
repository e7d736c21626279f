// The image library's GL part, for the browser: its start-up (DevIL.cpp).
#ifndef IL_ILUT_H
#define IL_ILUT_H

#include <IL/il.h>

#ifdef __cplusplus
extern "C" {
#endif

ILboolean ilutInit(void);

#ifdef __cplusplus
}
#endif

#endif
