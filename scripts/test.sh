#!/usr/bin/env bash
# Builds the project and runs every test. Packages come from scripts/install-deps.sh.
#   scripts/test.sh              all stages
#   scripts/test.sh linux ...    only the named stages
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# The program and its tests, as users build them.
stage_linux() {
    cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DTVL_WERROR=ON
    cmake --build build/test -j "$jobs"
    ctest --test-dir build/test --output-on-failure --timeout 600 -j "$jobs"
}

# The Windows program, cross-built with mingw-w64: the 32-bit build that ships (built only: this
# kernel runs no 32-bit programs) and the 64-bit build of the same sources, tested under wine64.
stage_windows() {
    build_windows i686 i686
    build_windows x64 x86_64
    scripts/wine.sh ctest --test-dir build/win-x64 --output-on-failure --timeout 60 -j "$jobs"
}

# build_windows FOLDER ARCH: build/win-FOLDER with cmake/toolchain-mingw-ARCH.cmake.
build_windows() {
    cmake -S . -B "build/win-$1" --toolchain "cmake/toolchain-mingw-$2.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTVL_WERROR=ON
    cmake --build "build/win-$1" -j "$jobs"
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(linux windows)
for stage in "${stages[@]}"; do
    echo "=== $stage ==="
    "stage_$stage"
done
