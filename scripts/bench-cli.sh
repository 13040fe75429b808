#!/usr/bin/env bash
# Whole-process timings of quorix-cli against `cat` of the same bytes, with hyperfine, and their
# ratios (quorix-cli / cat). Figures:
#   info-f32    quorix-cli info --json FILE   vs cat FILE   1,000,000 events x 8 float32 (target <= 2)
#   info-i16    quorix-cli info --json FILE   vs cat FILE   1,000,000 events x 8 int16 big-endian (<= 2)
#   plate       quorix-cli plate DIR --json   vs cat DIR/*.fcs   384 wells x 10,000 events x 6
#               float32 parameters (loading; target <= 3). cat maps a fresh buffer for every file,
#               whose faults cost more than the reading on a virtual machine; bench_plate_load's
#               BM_LoadToPlainRatio times a read through one buffer, the stricter reference
#   plate-rss   peak resident size of quorix-cli plate DIR --json (/usr/bin/time) against the plate's
#               linear and display matrices (events x (4 parameters + 4) and x (4 parameters + 8)
#               bytes; target <= 1.2); the last column divides by the bytes held, where a column
#               shown unchanged serves both matrices once (shared_columns of the JSON)
#   analyze     quorix-cli analyze DIR --json --out OUT vs cat DIR/*.fcs   the simulated 384-well
#               plate of 10,000 events (quorix-cli simulate --seed 7), default settings, from folder
#               to calls with the tables written; the quorix ms column is the wall time (target
#               < 350 ms)
#
#   scripts/bench-cli.sh [options] [FIGURE...]   (no FIGURE: info-f32 info-i16 plate plate-rss analyze)
#     --build DIR    release build folder (default build/release)
#     --cli PATH     the quorix-cli to time (default DIR/quorix-cli); --baseline PATH times a second
#                    one (an older build) in the same runs, for before/after figures
#     --runs N       hyperfine runs per command (default 30; analyze 10)
#     --repeat R     repeat each figure R times and print every ratio (default 3): the machine is
#                    shared, so the spread matters
#     --work DIR     where the test files are written once (default $TMPDIR/quorix-bench-cli)
#
# The test files are written with the project's own tools: tools/fcs_sample_writer (float32
# through the core's FCS writer, int16 big-endian byte by byte), bench_plate_load --write-plate and
# quorix-cli simulate. Settings come from an empty QUORIX_HOME, so analyze runs with the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
cli=""
baseline=""
runs=30
repeat=3
work="${TMPDIR:-/tmp}/quorix-bench-cli"
figures=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --cli) cli="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    -h|--help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    info-f32|info-i16|plate|plate-rss|analyze) figures+=("$1"); shift ;;
    *) echo "bench-cli.sh: unknown argument '$1' (--help lists them)" >&2; exit 2 ;;
  esac
done
[ ${#figures[@]} -gt 0 ] || figures=(info-f32 info-i16 plate plate-rss analyze)
cli="${cli:-$build/quorix-cli}"
command -v hyperfine >/dev/null || { echo "bench-cli.sh: hyperfine is needed (scripts/install-deps.sh)" >&2; exit 2; }
for f in "$cli" "$build/tools/fcs_sample_writer" "$build/bench/bench_plate_load" ${baseline:+"$baseline"}; do
  [ -x "$f" ] || { echo "bench-cli.sh: $f is missing (scripts/build.sh release)" >&2; exit 2; }
done
case "$work" in *[[:space:]]*) echo "bench-cli.sh: the work folder must not contain blanks" >&2; exit 2 ;; esac

# The test files, written once.
mkdir -p "$work"
[ -f "$work/f32.fcs" ] || "$build/tools/fcs_sample_writer" float32 "$work/f32.fcs" 1000000 8
[ -f "$work/i16be.fcs" ] || "$build/tools/fcs_sample_writer" int16be "$work/i16be.fcs" 1000000 8
[ -d "$work/plate6" ] || "$build/bench/bench_plate_load" --write-plate "$work/plate6"
[ -d "$work/simulated" ] || "$cli" simulate "$work/simulated" --wells 384 --events 10000 --seed 7 >/dev/null
export QUORIX_HOME="$work/home"
rm -rf "$QUORIX_HOME"
mkdir -p "$QUORIX_HOME"
# Whatever a command writes stays out of the plates (analyze writes its tables to $work/analyze-out).

# time_figure NAME RUNS "CAT COMMAND" "QUORIX ARGS": hyperfine of cat, the CLI (and the baseline),
# printing the mean times and the ratios.
time_figure() {
  local name="$1" n="$2" catcmd="$3" args="$4"
  local csv="$work/$name.csv"
  local cmds=("$catcmd" "$cli $args")
  [ -n "$baseline" ] && cmds+=("$baseline $args")
  hyperfine -N --warmup 3 --runs "$n" --export-csv "$csv" "${cmds[@]}" >/dev/null 2>&1 || {
    echo "bench-cli.sh: hyperfine failed for $name (run the commands by hand to see why)" >&2
    return 1
  }
  # One row per command after the header: the command, then mean, stddev, median, user, system,
  # min and max in seconds (counted from the end: a command may hold commas).
  awk -F, -v name="$name" '
    NR > 1 { mean[NR - 1] = $(NF - 6); median[NR - 1] = $(NF - 4); rows = NR - 1 }
    END {
      base = ""
      if (rows > 2) base = sprintf("%.1f ms, ratio %.2f", mean[3] * 1000, mean[3] / mean[1])
      printf "%s\t%.1f\t%.1f\t%.2f\t%.2f\t%s\n", name, mean[1] * 1000, mean[2] * 1000, mean[2] / mean[1],
             median[2] / median[1], base
    }' "$csv"
}

# rss_figure: the peak resident size of loading the plate (one process per repeat) against its
# matrices, with the same columns as the timings (cat ms = matrices MB, quorix ms = peak MB).
rss_figure() {
  local json="$work/plate6.json" peak
  [ -x /usr/bin/time ] || { echo "bench-cli.sh: /usr/bin/time is needed for plate-rss" >&2; return 1; }
  peak=$(/usr/bin/time -f %M "$cli" plate "$work/plate6" --json 2>&1 >"$json" | tail -1)
  awk -v peak="$peak" '
    /"events":/ && !events { gsub(/[^0-9]/, ""); events = $0 }
    /"shared_columns":/ { gsub(/[^0-9]/, ""); shared = $0 }
    /"parameters": \[/ { inpars = 1; next }
    inpars && /\]/ { inpars = 0 }
    inpars { pars++ }
    END {
      matrices = events * (4 * pars + 4) + events * (4 * pars + 8)
      held = matrices - events * 4 * shared
      printf "plate-rss\t%.1f\t%.1f\t%.2f\t%.2f\t%s\n", matrices / 1048576, peak / 1024, peak * 1024 / matrices,
             peak * 1024 / held, "(MB: matrices, peak; last: peak / the " (held / 1048576) " MB held)"
    }' "$json"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf "%-10s %10s %12s %8s %14s %s\n" figure "cat ms" "quorix ms" ratio "median ratio" "${baseline:+baseline}"
for figure in "${figures[@]}"; do
  for ((i = 1; i <= repeat; i++)); do
    case "$figure" in
      info-f32) line=$(time_figure info-f32 "$runs" "cat $work/f32.fcs" "info --json $work/f32.fcs") ;;
      info-i16) line=$(time_figure info-i16 "$runs" "cat $work/i16be.fcs" "info --json $work/i16be.fcs") ;;
      plate) line=$(time_figure plate "$runs" "cat $(echo "$work"/plate6/*.fcs)" "plate $work/plate6 --json") ;;
      plate-rss) line=$(rss_figure) ;;
      analyze) line=$(time_figure analyze "$((runs < 10 ? runs : 10))" "cat $(echo "$work"/simulated/*.fcs)" \
                      "analyze $work/simulated --json --out $work/analyze-out") ;;
    esac
    IFS=$'\t' read -r n c q r m b <<<"$line"
    printf "%-10s %10s %12s %8s %14s %s\n" "$n" "$c" "$q" "$r" "$m" "$b"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
