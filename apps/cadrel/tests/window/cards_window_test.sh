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
test_name="cards window test"
source "$(dirname "$0")/window_test_lib.sh"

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
start_window
check_window_size
# Each click waits until it has been painted.
click() {
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
  settle
}
settle
click 293 21   # the toolbar's "Doc settings"
click 688 343  # the currency row's "EUR" chip (the panel is centred in 1280 x 800)
click 100 700  # outside the panel: it closes
click 150 214  # the comment card's "0 replies · Resolve" line

stop_window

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
