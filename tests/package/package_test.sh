#!/usr/bin/env bash
# Package.DebianPackageHoldsTheProgramsAndRunsUnpacked (registered by packaging/CMakeLists.txt):
#   package_test.sh CPACK BUILD_DIR VERSION COMMIT SOURCE_DIR
# Packs the build folder with CPack into a scratch folder (the same configuration as
# `cmake --build --preset release --target package`, which writes into the build folder), checks
# the package's control fields and file list, unpacks it (dpkg-deb -x) and runs the programs from
# there: --version, a simulated plate analysed, the man pages, the AppStream file, and the manual
# served from its place beside the unpacked programs. Exit 77 (skipped) without Debian's tools.
set -euo pipefail
cpack="$1" build="$2" version="$3" commit="$4" source="$5"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages dpkg, dpkg-dev, file: scripts/install-deps.sh)"
done
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorix-package-test.XXXXXX")"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

start=$SECONDS
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/quorix_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out"; fail "cpack wrote no $(basename "$deb")"; }
echo "packed $(basename "$deb") ($(($(stat -c %s "$deb") / 1024)) KiB) in $((SECONDS - start)) s"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorix ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends="$(field Depends)"
echo "Depends: $depends"
# Computed by dpkg-shlibdeps from what the programs link, with the library packages' versions.
grep -Eq '(^|, )libc6 \(>= ' <<<"$depends" || fail "Depends lacks libc6 with a version (dpkg-shlibdeps)"
grep -Eq '(^|, )libzip[0-9]+' <<<"$depends" || fail "Depends lacks libzip (opened at run time by quorix-cli)"

# File list: what must be there, and nothing outside /usr, nothing of the tests or tools.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|/$||' >"$work/files"
expect=(
  ./usr/bin/quorix-cli ./usr/bin/quorix-manual-server
  ./usr/share/quorix/manual/index.html
  ./usr/share/man/man1/quorix-cli.1.gz ./usr/share/man/man1/quorix-manual-server.1.gz
  ./usr/share/bash-completion/completions/quorix-cli
  ./usr/share/metainfo/org.quorix.quorix.metainfo.xml
  ./usr/share/doc/quorix/copyright ./usr/share/doc/quorix/changelog.gz
)
desktop=0
if grep -qx ./usr/bin/quorix "$work/files"; then
  desktop=1
  expect+=(./usr/share/man/man1/quorix.1.gz ./usr/share/applications/quorix.desktop
           ./usr/share/icons/hicolor/scalable/apps/quorix.svg)
  grep -Eq '(^|, )libqt6core6' <<<"$depends" || fail "Depends lacks libqt6core6"
  grep -Eq '(^|, )qt6-qpa-plugins' <<<"$depends" || fail "Depends lacks qt6-qpa-plugins"
fi
[ ! -f "$source/apps/quorix/quorix-help.xml" ] || expect+=(./usr/share/quorix/quorix.xml)
for f in "${expect[@]}"; do
  grep -qx -- "$f" "$work/files" || fail "the package lacks $f"
done
outside="$(grep -Ev '^\.(/usr(/.*)?)?$' "$work/files" || true)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
extra="$(grep -E '/(test_|bench_|fuzz_)[^/]*$|/(fcs_sample_writer|report-pdf|gate-timings)$' "$work/files" || true)"
[ -z "$extra" ] || fail "test or developer programs in the package: $extra"

# Unpacked into a scratch folder: the programs run from there with the system's libraries.
dpkg-deb -x "$deb" "$work/root"
cli="$work/root/usr/bin/quorix-cli"
export QUORIX_HOME="$work/home"
mkdir -p "$QUORIX_HOME"
"$cli" --version | grep -qxF "quorix-cli $version (commit $commit)" ||
  fail "quorix-cli --version: $("$cli" --version)"
"$cli" simulate "$work/plate" --wells 96 --events 4000 --seed 3 >/dev/null
"$cli" analyze "$work/plate" --json --out "$work/results" >"$work/analysis.json"
grep -q '"plate_type": 96' "$work/analysis.json" && grep -q '"wells"' "$work/analysis.json" ||
  fail "analyze printed no 96-well plate: $(head -c 400 "$work/analysis.json")"
[ -n "$(ls -A "$work/results")" ] || fail "analyze --out wrote nothing"
if [ "$desktop" = 1 ]; then
  QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/quorix" --version | grep -qxF "quorix $version (commit $commit)" ||
    fail "quorix --version: $(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/quorix" --version)"
fi

# Man pages made from --help: the name, the commands and their flags.
man_cli="$(gzip -dc "$work/root/usr/share/man/man1/quorix-cli.1.gz")"
grep -q '^\.TH QUORIX-CLI "1"' <<<"$man_cli" || fail "quorix-cli.1 has no title line"
for word in '.SS "analyze"' '.SS "simulate"' '.SS "manual"' '\-\-reference\-2c'; do
  grep -qF -- "$word" <<<"$man_cli" || fail "quorix-cli.1 does not hold $word"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.quorix.quorix.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli validate"; }
fi

# The manual is found at its installed place beside the unpacked programs and served from there.
"$cli" manual >"$work/manual.out" 2>&1 &
server=$!
url=""
for _ in $(seq 1 100); do
  url="$(grep -o 'http://127.0.0.1:[0-9]*/index.html' "$work/manual.out" || true)"
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || fail "quorix-cli manual: $(cat "$work/manual.out")"
grep -qF "Serving $work/root/usr/share/quorix/manual" "$work/manual.out" ||
  fail "the manual is not served from the package's folder: $(cat "$work/manual.out")"
port="${url#http://127.0.0.1:}"
port="${port%%/*}"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /index.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
reply="$(cat <&3)"
exec 3<&-
grep -q '^HTTP/1.[01] 200' <<<"$reply" || fail "the manual server answered: $(head -1 <<<"$reply")"
grep -q 'Quorix User Manual' <<<"$reply" || fail "index.html is not the manual's"
echo "package checked in $((SECONDS - start)) s"
