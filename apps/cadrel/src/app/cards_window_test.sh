#!/usr/bin/env bash
# The settings panel and a comment card under a private Xvfb: a workbook
# seeded headless with one comment thread opens in the window; a click on
# "Doc settings", then on the "EUR" chip, then outside the panel, then on the
# comment card's "Resolve" line; SIGTERM saves; a later headless run sees the
# thread resolved and the two changes in the document.
# Usage: cards_window_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
if [ -z "${WINDOW_TEST_INNER:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work/data" "$work/config"
  export WINDOW_TEST_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
fail() { echo "cards window test: $*" >&2; exit 1; }

# --- seed: a second sheet makes the first one's identity readable ---
other=5a1e5a1e-0000-4000-8000-000000000002
thread=c0c0c0c0-0000-4000-8000-000000000003
first=$(printf '%s\n' '{"wait": "idle"}' "{\"action\": {\"AddSheet\": {\"name\": \"Other\", \"new_sheet_id\": \"$other\"}}}" \
  '{"wait": "idle"}' '{"dump": "sheets"}' | "$cadrel" --script -)
sheet=$(grep -o 'cadrel\.sheet:[^"]*' <<<"$first" | head -1 | cut -d: -f2)
[ -n "$sheet" ] && [ "$sheet" != "$other" ] || fail "no first sheet in a new workbook: $first"
seeded=$(printf '%s\n' '{"wait": "idle"}' \
  "{\"action\": {\"PutComment\": {\"sheet\": 0, \"sheet_id\": \"$sheet\", \"comment_id\": \"$thread\", \"author\": \"Maya\", \"body\": \"Check\", \"c0\": 1, \"r0\": 1, \"c1\": 1, \"r1\": 1}}}" \
  '{"wait": "idle"}' '{"dump": "access"}' '{"dump": "status"}' | "$cadrel" --script -)
[ "$(grep -c '"ok":true' <<<"$seeded")" -eq 5 ] || fail "seeding failed: $seeded"
grep -qF '"description":"Check; 0 replies; open"' <<<"$seeded" || fail "the thread is not open: $seeded"
changes_before=$(grep -o '"changes":[0-9]*' <<<"$seeded" | cut -d: -f2)

# --- the window ---
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$cadrel" 2>"$work/window.err" &
pid=$!
trap 'kill -KILL $pid 2>/dev/null || true' EXIT
window=$(timeout 15 xdotool search --sync --name '^Cadrel$' | head -1) || fail "no window named Cadrel"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 800 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 1280x800"

# Waits until two grabs of the window agree: the last click has been painted.
settle() {
  local previous="" sum
  for _ in $(seq 1 40); do
    sleep 0.25
    sum=$(xwd -silent -id "$window" | md5sum)
    [ "$sum" = "$previous" ] && return 0
    previous=$sum
  done
}
click() {
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  settle
}
settle
click 293 21   # the toolbar's "Doc settings"
click 688 343  # the currency row's "EUR" chip (the panel is centred in 1280 x 800)
click 100 700  # outside the panel: it closes
click 150 214  # the comment card's "0 replies · Resolve" line

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || { cat "$work/window.err" >&2; fail "SIGTERM ended the window with status $status"; }

# --- a later headless run sees both clicks ---
after=$(printf '%s\n' '{"wait": "idle"}' '{"dump": "access"}' '{"dump": "status"}' | "$cadrel" --script -)
grep -qF '"description":"Check; 0 replies; resolved"' <<<"$after" || fail "the thread was not resolved: $after"
grep -qF '"label":"Reopen comment"' <<<"$after" || fail "no Reopen node: $after"
changes_after=$(grep -o '"changes":[0-9]*' <<<"$after" | cut -d: -f2)
[ "$changes_after" -eq $((changes_before + 2)) ] ||
  fail "expected two changes (the currency and the resolve), got $changes_before -> $changes_after"

# Activating the thread's toggle id headless reopens it; every listed id can
# be activated without taking the program down.
reopened=$(printf '%s\n' '{"wait": "idle"}' "{\"activate\": {\"id\": \"cadrel.annotation:comment:$thread:toggle\"}}" \
  '{"wait": "idle"}' '{"dump": "access"}' | "$cadrel" --script -)
grep -qF '"handled":true' <<<"$reopened" || fail "the toggle id was not handled: $reopened"
grep -qF '"description":"Check; 0 replies; open"' <<<"$reopened" || fail "the thread was not reopened: $reopened"
ids=$(grep -o '"id":"[^"]*"' <<<"$reopened" | cut -d'"' -f4 | sort -u)
[ -n "$ids" ] || fail "the access dump lists no ids"
script=""
for id in $ids; do script+="{\"activate\": {\"id\": \"$id\"}}"$'\n'; done
every=$(printf '%s' "$script" | "$cadrel" --script -) || fail "activating every listed id failed: $every"
[ "$(grep -c '"ok":true' <<<"$every")" -eq "$(wc -l <<<"$ids")" ] || fail "an activation failed: $every"
echo "cards window test passed"
