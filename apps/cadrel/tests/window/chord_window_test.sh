#!/usr/bin/env bash
# Chords pressed while a cell is typed into, in the real window under a
# private Xvfb, driven by xdotool: "ab" then Ctrl+S, Ctrl+B, Ctrl+I, Ctrl+U
# and Super+S, then Enter, leaves "ab"; "abc" then Ctrl+S and Ctrl+G commits
# "abc" and opens the name box, where "c5" goes to C5; "7" typed over A4:A6
# then Ctrl+D commits it and fills it down. After SIGTERM a headless run
# exports CSV and every value is there. (AltGr's characters are checked
# where SDL's events are translated: Xvfb keeps its US keymap, which has no
# third level.)
# Usage: chord_window_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
test_name="chord window test"
source "$(dirname "$0")/window_test_lib.sh"

start_window
xdotool windowfocus --sync "$window" 2>/dev/null || true
pause 1  # the new workbook loads

click 0 0                               # A1
key a b ctrl+s ctrl+b ctrl+i ctrl+u super+s Return
key a b c ctrl+s ctrl+g                 # A2 committed, the name box opened
key c 5 Return                          # C5
click 0 5                               # A4:A6, A4 active
shift_click 0 3
key 7 ctrl+d
pause 0.3
stop_window

expect_exported $'ab\nabc\n\n7\n7\n7'
echo "chord window test passed"
