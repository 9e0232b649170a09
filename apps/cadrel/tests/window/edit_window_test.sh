#!/usr/bin/env bash
# Edits in the real window under a private Xvfb, driven by xdotool and the
# X clipboard: click B2 and type "=1+2" Enter; Tab and Shift+Tab; a double
# click that edits B3; a formula built by pointing at cells; a Shift-click
# range copied (xclip shows the tab-separated text); a text put on the
# clipboard with xclip pasted with Ctrl+V; the fill handle dragged from
# B2:B3 to B6; SIGTERM right after. A headless run then exports CSV, and
# every value, the last edit included, is there.
# Usage: edit_window_test.sh CADREL WORK_DIR
set -euo pipefail
cadrel=$1
work=$2
test_name="edit window test"
source "$(dirname "$0")/window_test_lib.sh"

start_window
xdotool windowfocus --sync "$window" 2>/dev/null || true
pause 1  # the new workbook loads

# The cells' centres, clicks and keys are the library's (window_test_lib.sh).
type_text() { xdotool type --delay 40 "$1"; pause 0.2; }

click 1 1
type_text '=1+2'
key Return                         # B3
key Tab shift+Tab                  # C3, back to B3
xdotool mousemove --window "$window" $(at 1 2) click --repeat 2 --delay 100 1; pause 0.3
type_text '5'
key Return
click 3 0                          # D1: =SUM( then B2 and B3 pointed at
type_text '=SUM('
click 1 1
type_text '+'
click 1 2
type_text ')'
key Return
click 1 1
shift_click 1 2                    # B2:B3
key ctrl+c
copied=$(xclip -o -selection clipboard)
[ "$copied" = $'3\n5' ] || fail "the clipboard holds '$copied', not the copied cells"
printf '7\t8' | xclip -i -selection clipboard
click 5 0                          # F1
key ctrl+v
click 1 1
shift_click 1 2
# The fill handle sits on B3's bottom-right corner (272, 190); drag it to B6.
xdotool mousemove --window "$window" 272 190 mousedown 1
pause 0.1
xdotool mousemove --window "$window" $(at 1 3)
pause 0.1
xdotool mousemove --window "$window" $(at 1 5) mouseup 1
pause 0.3
stop_window

# B2:B3 hold a formula and a number, so the fill repeats them: 3, 5, 3.
expect_exported $',,,8,,7,8\n,3,,,,,\n,5,,,,,\n,3,,,,,\n,5,,,,,\n,3,,,,,'
echo "edit window test passed"
