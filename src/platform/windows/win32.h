#pragma once
// <windows.h> as this layer includes it: without the min and max macros,
// which would break std::min and std::max, and without the rarely used
// parts (each file includes the extra headers it needs, shellapi.h and the
// like, by itself).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
