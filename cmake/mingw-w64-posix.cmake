# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers.
# The -posix variants are required: Qt 6 relies on std::thread and friends,
# which the win32 thread model of MinGW-w64 does not provide.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVIMET_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVIMET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVIMET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVIMET_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW sysroot only, so nothing from the
# Linux side (zlib, libpng, ...) leaks into a Windows binary; programs (moc,
# rcc, uic) are Linux programs and are searched for on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVIMET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
