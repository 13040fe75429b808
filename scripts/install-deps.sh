#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs:
#   scripts/install-deps.sh        everything: the programs, the manual, the tests, the benchmarks,
#                                  the fuzzers and the Debian package (man pages, dependencies)
#   scripts/install-deps.sh run    only what the run command builds: the two programs, the manual
#                                  server and the manual (scripts/run-demo.sh)
# Idempotent: packages already present are skipped; apt-get runs only when something is missing.
set -euo pipefail

group="${1:-all}"
# The run command's build. ccache is here too: a build folder configured without it and built again
# with it would compile everything a second time.
packages=(
  g++ cmake ninja-build ccache pkg-config git
  libpcre2-dev libpugixml-dev libzip-dev libcpp-httplib-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev
  mkdocs
)
case "$group" in
  run) ;;
  all)
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev
      xvfb xauth libxtst-dev
      snakemake poppler-utils hyperfine
      help2man dpkg-dev file appstream
    )
    ;;
  *) echo "install-deps.sh: unknown group '$group' (run or all)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
