#pragma once

// <windows.h> as the Windows files of the program include it: without the min and max macros,
// which break std:: and Qt, and without the parts of the API nothing here uses. Include it
// inside the file's Q_OS_WIN section.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
