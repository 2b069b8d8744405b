# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 GCC, against the
# static libraries scripts/windows-deps.sh builds:
#   cmake -S . -B build-windows -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64-x86_64.cmake \
#       -DGROWLSMITH_WINDOWS_PREFIX=$(scripts/windows-deps.sh build-windows-deps | tail -1)
# The prefix may also come from the environment variable of the same name.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GROWLSMITH_WINDOWS_TRIPLET x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex need it, win32's has neither.
set(CMAKE_C_COMPILER ${GROWLSMITH_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GROWLSMITH_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GROWLSMITH_WINDOWS_TRIPLET}-windres)

if(NOT GROWLSMITH_WINDOWS_PREFIX AND DEFINED ENV{GROWLSMITH_WINDOWS_PREFIX})
    set(GROWLSMITH_WINDOWS_PREFIX "$ENV{GROWLSMITH_WINDOWS_PREFIX}")
endif()
# try_compile projects read this file again without the cache of ours.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GROWLSMITH_WINDOWS_PREFIX)

# Headers, libraries and packages only from the Windows side; a Linux one
# found by mistake would fail only at link time, or not at all.
set(CMAKE_FIND_ROOT_PATH ${GROWLSMITH_WINDOWS_PREFIX} /usr/${GROWLSMITH_WINDOWS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets ctest, gtest_discover_tests and try_run start the .exe files.
find_program(GROWLSMITH_WINE_EXECUTABLE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
if(GROWLSMITH_WINE_EXECUTABLE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GROWLSMITH_WINE_EXECUTABLE})
endif()

# Only Windows .pc files; the MinGW directory holds Debian's zlib.pc.
find_program(PKG_CONFIG_EXECUTABLE NAMES ${GROWLSMITH_WINDOWS_TRIPLET}-pkg-config NO_CMAKE_FIND_ROOT_PATH)
if(GROWLSMITH_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${GROWLSMITH_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${GROWLSMITH_WINDOWS_TRIPLET}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${GROWLSMITH_WINDOWS_TRIPLET}/lib/pkgconfig")
endif()

# Static libstdc++, libgcc and winpthread: an .exe or .dll then needs only
# Windows' own DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
