#!/usr/bin/env bash
# Builds the project and runs every test. Packages come from scripts/install-deps.sh.
#   scripts/test.sh              all stages
#   scripts/test.sh linux ...    only the named stages
# The stages that run tests are a build_STAGE and a check_STAGE (the tests, once; arguments go to
# ctest): scripts/stress-tests.sh sources this file and runs a stage's tests many times.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=$(nproc)

# The program and its tests, as users build them.
stage_linux() {
    build_linux
    check_linux "$@"
}
build_linux() {
    cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DTVL_WERROR=ON -DTVL_ISAL=ON
    cmake --build build/test -j "$jobs"
}
check_linux() { ctest --test-dir build/test --output-on-failure --timeout 600 -j "$jobs" "$@"; }

# The engine and its tests again with zlib's inflater alone, as the Windows builds and any build
# without libisal have it (the window is the same in both, and is left out).
stage_zlib() {
    build_zlib
    check_zlib "$@"
}
build_zlib() {
    cmake -S . -B build/zlib -DCMAKE_BUILD_TYPE=Release -DTVL_WERROR=ON -DTVL_ISAL=OFF \
        -DTVL_BUILD_GUI=OFF
    cmake --build build/zlib -j "$jobs"
}
check_zlib() { ctest --test-dir build/zlib --output-on-failure --timeout 600 -j "$jobs" "$@"; }

# Everything again under AddressSanitizer and UndefinedBehaviorSanitizer. A finding ends the
# program that hit it; every report also goes to build/asan/reports, so that one in a child
# process whose failure a test expected still fails the stage. Warnings are left to the linux
# stage: under ASan, GCC's flow analysis warns falsely (-Wmaybe-uninitialized inside <regex>).
stage_sanitize() {
    build_sanitize
    check_sanitize "$@"
}
build_sanitize() {
    cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_SANITIZE=ON -DTVL_WERROR=OFF \
        -DTVL_ISAL=ON
    cmake --build build/asan -j "$jobs"
}
check_sanitize() {
    local reports=$PWD/build/asan/reports status=0
    rm -rf "$reports"
    mkdir -p "$reports"
    ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan \
        ctest --test-dir build/asan --output-on-failure --timeout 600 -j "$jobs" "$@" || status=$?
    if [ -n "$(ls -A "$reports")" ]; then
        cat "$reports"/*
        echo "sanitizer reports above" >&2
        return 1
    fi
    return "$status"
}

# A bounded run of each fuzz target (scripts/fuzz.sh --long runs them for hours by hand).
stage_fuzz() {
    scripts/fuzz.sh 60
}

# The Windows program, cross-built with mingw-w64: the 32-bit build that ships (built only: this
# kernel runs no 32-bit programs) and the 64-bit build of the same sources, tested under wine64.
stage_windows() {
    build_windows
    check_windows "$@"
}
build_windows() {
    build_mingw i686 i686
    build_mingw x64 x86_64
}
check_windows() {
    scripts/wine.sh ctest --test-dir build/win-x64 --output-on-failure --timeout 60 -j "$jobs" "$@"
}

# The packages that users install: the Debian package, built with Debian's own compiler and
# linker flags (dpkg-buildflags, every hardening option), and the Windows ZIP, from the 32-bit
# build of the windows stage (made here when that stage has not run); then what they hold and
# the tools' verdicts on them.
stage_package() {
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DTVL_BUILD_TESTS=OFF -DTVL_WERROR=ON \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    cmake --build build/deb -j "$jobs"
    rm -f build/deb/*.deb
    (cd build/deb && cpack -G DEB)

    build_mingw i686 i686
    rm -f build/win-i686/*.zip
    (cd build/win-i686 && cpack -G ZIP)

    tests/package/check-packages.sh build/deb/*.deb build/win-i686/*.zip
}

# build_mingw FOLDER ARCH: build/win-FOLDER with cmake/toolchain-mingw-ARCH.cmake. The tests
# build GoogleTest from Debian's source (package googletest) with the cross compiler.
build_mingw() {
    cmake -S . -B "build/win-$1" --toolchain "cmake/toolchain-mingw-$2.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTVL_WERROR=ON -DTVL_GTEST_SOURCE=/usr/src/googletest
    cmake --build "build/win-$1" -j "$jobs"
}

# Sourced (by scripts/stress-tests.sh), this file only defines the stages.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(linux zlib windows package sanitize fuzz)
for stage in "${stages[@]}"; do
    echo "=== $stage ==="
    "stage_$stage"
done
