#!/usr/bin/env bash
# Builds the program and starts it (on a virtual display when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target morvane_checker
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting on a virtual display (xvfb-run)."
    exec xvfb-run -a build/checker/window/morvane_checker
fi
exec build/checker/window/morvane_checker
