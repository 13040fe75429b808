#!/usr/bin/env bash
# Sets up a fresh machine, builds what the run command needs and runs the main job on the bundled
# demo: a generated 96-well plate (written once, then reused). Only the packages and targets of
# the programs are installed and built: quorix, quorix-cli, quorix-manual-server and the manual
# (scripts/run-tests.sh adds the tests, benchmarks and tools). With a display the desktop program
# opens the plate; without one (a server, CI) the plate is analysed by quorix-cli's default path
# (`quorix-cli analyze DEMO`: populations found and fitted in every well, the 2C reference found as
# the output says, a ploidy level and QC flags per well) and a picture of the window is written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh release quorix quorix-cli quorix-manual-server manual
demo=build/release/demo/plate96
if [ ! -f "$demo/truth.csv" ]; then
  build/release/quorix-cli simulate "$demo" --wells 96 --seed 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/quorix "$demo"
fi
build/release/quorix-cli analyze "$demo"
build/release/quorix --screenshot build/release/demo/quorix.png "$demo"
echo "The desktop program's window on the demo plate: build/release/demo/quorix.png"
