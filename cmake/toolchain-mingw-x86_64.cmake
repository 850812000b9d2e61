# Cross build for Windows with Debian's mingw-w64, 64-bit (runs under wine64 for the tests).
#   cmake -S . -B build/win-x64 --toolchain cmake/toolchain-mingw-x86_64.cmake \
#       -DTVL_GTEST_SOURCE=/usr/src/googletest
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_tvl_triplet x86_64-w64-mingw32)

# The posix thread model: GoogleTest needs std::mutex, which the win32 model lacks.
set(CMAKE_C_COMPILER ${_tvl_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tvl_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_tvl_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_tvl_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that imports only system DLLs: no libstdc++, libgcc or winpthread beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# ctest runs the test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
