# Cross build for Windows with Debian's mingw-w64, 32-bit (the program's shipping target).
#   cmake -S . -B build/win-i686 --toolchain cmake/toolchain-mingw-i686.cmake -DTVL_BUILD_TESTS=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(_tvl_triplet i686-w64-mingw32)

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

# No emulator: a 32-bit Wine needs a kernel that runs 32-bit programs, so the tests run on the
# 64-bit build of the same sources.
