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

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(linux)
for stage in "${stages[@]}"; do
    echo "=== $stage ==="
    "stage_$stage"
done
