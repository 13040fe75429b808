#!/usr/bin/env bash
# Sets up a fresh machine, builds the release preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Configured again every time: a build folder made by the run command (scripts/run-demo.sh) was
# configured before the test libraries were installed and has no tests until CMake finds them.
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
