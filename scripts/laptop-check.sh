#!/usr/bin/env bash
# The desktop program on a 1280x720 X screen (Xvfb), as on a small laptop: opens a simulated plate,
# then F1 (the manual), then Ctrl+O (the "Open Plate" dialog) and Escape, and writes a picture of
# the whole screen after each step into OUT (needs xvfb-run, xdotool, xwd).
#   scripts/laptop-check.sh [BUILD_DIR] [OUT] [WxH]
set -euo pipefail
build="$(cd "${1:-build/release}" && pwd)"
out="${2:-$build/laptop-check}"
size="${3:-1280x720}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/quorix-cli" simulate DemoPlate --wells 96 --seed 7 >/dev/null
export QUORIX_HOME="$work/home"

cat >"$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -u
shot() { xwd -root -silent >"$work/\$1.xwd" && python3 - "$work/\$1.xwd" "$out/\$1.png" <<'PY'
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', d[:100])
w, hgt, bpp, bpl, ncolors = h[4], h[5], h[11] // 8, h[12], h[19]
off = h[0] + ncolors * 12
rows = []
for y in range(hgt):
    line = d[off + y * bpl: off + y * bpl + w * bpp]
    rows.append(b'\x00' + bytes(b for x in range(w) for b in (line[bpp*x+2], line[bpp*x+1], line[bpp*x])))
def chunk(t, data): return struct.pack('>I', len(data)) + t + data + struct.pack('>I', zlib.crc32(t + data) & 0xffffffff)
open(sys.argv[2], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, hgt, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b''))
PY
}
"$build/quorix" DemoPlate >"$work/quorix.log" 2>&1 &
pid=\$!
win=\$(xdotool search --sync --onlyvisible --name " x64" | head -1)
for i in \$(seq 1 120); do
  grep -q "opened from" "\$QUORIX_HOME/log/"*.log 2>/dev/null && break
  sleep 0.5
done
sleep 2
xdotool windowactivate --sync "\$win" 2>/dev/null || xdotool windowfocus "\$win"
echo "window: \$(xdotool getwindowgeometry "\$win" | tr '\n' ' ')"
shot main
xdotool key --window "\$win" F1
sleep 3
shot help
xdotool search --onlyvisible --name "Quorix User Manual" >/dev/null && echo "help window: open" || echo "help window: none"
xdotool search --onlyvisible --name "Quorix User Manual" | while read h; do xdotool windowclose "\$h" 2>/dev/null || true; done
xdotool windowactivate "\$win" 2>/dev/null || true
xdotool key --window "\$win" ctrl+o
sleep 2
shot open-dialog
xdotool key Escape
sleep 1
shot after-escape
kill \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 ${size}x24" "$work/session.sh"
echo "pictures in $out"
