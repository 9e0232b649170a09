#!/usr/bin/env bash
# Start-up of the real window on a saved workbook of three sheets and 100,000
# cells (20 columns x 1667 rows each, 7 of the columns formulas), under a
# private Xvfb: the time from exec to the first painted frame (the loading
# veil), to the first frame after the view was built (the values), and the
# longest frame on the way; then `cadrel --shot` as a whole process.
# Usage: bench/window_startup.sh build/release/apps/cadrel/cadrel [RUNS]
# (a Release build; frame times come from ORVO_FRAME_LOG).
set -euo pipefail
cadrel=$(realpath "$1")
runs=${2:-3}
if [ -z "${STARTUP_INNER:-}" ]; then
  export STARTUP_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

python3 - >"$work/seed.jsonl" <<'PY'
import json
ids = ["aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa", "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb",
       "cccccccc-cccc-4ccc-8ccc-cccccccccccc"]
def cell(col, row):
    r = str(row + 1)
    return {13: "=A" + r + "*2", 14: "=SUM(A" + r + ":E" + r + ")", 15: "=B" + r + "+C" + r,
            16: "=IF(A" + r + '>500,"high","low")', 17: "=ROUND(D" + r + "/3,2)",
            18: "=AVERAGE(F" + r + ":J" + r + ")", 19: "=N" + r + "+O" + r}.get(col, str((row * 37 + col * 11) % 1000))
print(json.dumps({"wait": "idle"}))
for i, sid in enumerate(ids):
    print(json.dumps({"action": {"AddSheet": {"name": "Data%d" % (i + 1), "new_sheet_id": sid}}}))
for i, sid in enumerate(ids):
    cells = [{"col": c, "row": r, "raw": cell(c, r), "fmt": None} for r in range(1667) for c in range(20)]
    for start in range(0, len(cells), 16000):
        print(json.dumps({"action": {"SetCells": {"sheet": i + 1, "sheet_id": sid, "cells": cells[start:start + 16000]}}}))
print(json.dumps({"wait": "idle"}))
print(json.dumps({"dump": "status"}))
PY
seed_start=$(date +%s%N)
"$cadrel" --script "$work/seed.jsonl" | tail -1 | cut -c1-160
echo "seeding took $(( ($(date +%s%N) - seed_start) / 1000000 )) ms"
ls -l "$work/data/orvo/cadrel/workbook.orcd"

for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  ORVO_FRAME_LOG=1 "$cadrel" 2>"$work/frames.log" &
  pid=$!
  sleep 4
  kill -TERM "$pid"
  wait "$pid" || true
  python3 - "$start" "$work/frames.log" <<'PY'
import re, sys
start = int(sys.argv[1]) / 1e6
log = open(sys.argv[2]).read()
steps = ["%s %.0f" % (name, float(at) - start) for name, at in re.findall(r"^(\S[^\n]*?) at ([\d.]+) ms$", log, re.M)]
frames = [(float(end) - start, float(took), bool(painted), float(shown) - start if shown else None)
          for end, took, painted, shown in
          re.findall(r"frame at ([\d.]+) ms: ([\d.]+) ms( painted)?\n(?:  presented at ([\d.]+) ms[^\n]*\n)?", log)]
shown = [f for f in frames if f[3] is not None]
values = [float(at) - start for at in re.findall(r"^values presented at ([\d.]+) ms$", log, re.M)]
longest = max(frames, key=lambda f: f[1])
print("steps (ms after exec): " + "; ".join(steps))
print("veil %.0f ms, values %s after exec; longest frame %.0f ms (ended at %.0f ms); %d frames, %d over 50 ms"
      % (shown[0][3], "%.0f ms" % values[0] if values else "never", longest[1], longest[0], len(frames),
         sum(1 for f in frames if f[1] > 50)))
PY
done

for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$cadrel" --shot "$work/shot.png" >/dev/null || echo "--shot failed"
  echo "cadrel --shot: $(( ($(date +%s%N) - start) / 1000000 )) ms"
done
