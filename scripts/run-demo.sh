#!/usr/bin/env bash
# Sets up a fresh machine, builds the release preset and runs the main job on the bundled demo:
# a generated 96-well plate (written once, then reused). With a display the desktop program opens
# it; without one (a server, CI) the plate is analysed from the command line (bands placed from the
# table of ploidy ranges around the simulated 2C position, peaks fitted, each well's ploidy level
# mapped) and a picture of the desktop program's window on the plate is written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
demo=build/release/demo/plate96
if [ ! -f "$demo/truth.csv" ]; then
  build/release/quorix-cli simulate "$demo" --wells 96 --seed 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/quorix "$demo"
fi
build/release/quorix-cli analyze "$demo" --gates table --method peaks --reference-2c 90 --diploid-peak 2
build/release/quorix --screenshot build/release/demo/quorix.png "$demo"
echo "The desktop program's window on the demo plate: build/release/demo/quorix.png"
