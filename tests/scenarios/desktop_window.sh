#!/bin/bash
# The real game's window under a real window manager (openbox on Xvfb): moved to a place of the
# player's choosing, then full screen by Alt+Enter and back, and full screen by maximising (the
# game takes a maximised window as a wish for full screen) and back. Each time the window must
# come back as the 800 x 600 window it was, where it was.
#
# PANELS is the room the desktop's panels take at its edges, "TOP BOTTOM LEFT RIGHT" in pixels
# (default none): the window manager keeps it out of the usable area, so a maximised window is
# smaller than the display, while full screen still covers all of it.
#
# Usage: desktop_window.sh GAME OUT [PANELS]   (run under scripts/with-xvfb; OUT keeps the log)
# Exit status 77 (skipped) when xdotool, wmctrl or openbox is missing.
set -u
game=$1 out=$2
me=desktop_window
read -r top bottom left right <<<"${3:-0 0 0 0}"

for tool in xdotool wmctrl openbox xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "desktop_window: no $tool, skipped"; exit 77; }
done
rm -rf "$out" && mkdir -p "$out/config"

fail() {
    echo "desktop_window: $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    exit 1
}
. "$(dirname "$0")/desktop_lib.sh"

cat >"$out/rc.xml" <<RC
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>$top</top><bottom>$bottom</bottom><left>$left</left><right>$right</right></margins>
</openbox_config>
RC
start_openbox --config-file "$out/rc.xml"
screen=$(xwininfo -root | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w "x" h}')
# The usable area the window manager announces once it runs: the display less the panels.
sw=${screen%x*} sh=${screen#*x}
workarea="$left, $top, $((sw - left - right)), $((sh - top - bottom))"
workarea_is() {
    seen=$(xprop -root _NET_WORKAREA 2>/dev/null)
    echo "$seen" | grep -q "= $1\b"
}
within "$STEP_SECONDS" "the usable area is $workarea" workarea_is "$workarea"

export XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" SDL_AUDIODRIVER=dummy
"$game" >"$out/game.log" 2>&1 &
pid=$!

find_game_window
expect_title "Vandrax"

expect_placement() { within "$STEP_SECONDS" "$2: the window is back at '$1'" placement_is $1; }
expect_full_screen() { within "$STEP_SECONDS" "$1: the window is full screen" placement_is "$sw" "$sh"; }
# The window has left the place it opened at; sets home to where it is.
moved_from() {
    home=$(placement)
    seen="the window is at '$home'"
    [ "$home" != "$1" ] && echo "$home" | grep -q ' 800 600$'
}

# The window where the player puts it (the game handles the move before the keys that follow:
# X delivers events in order).
xdotool windowactivate --sync "$wid" key Escape
opened=$(placement)
echo "$opened" | grep -q ' 800 600$' || fail "the window opened at '$opened', not 800 x 600"
xdotool windowmove --sync "$wid" 150 90
within "$STEP_SECONDS" "the window is where the player put it" moved_from "$opened"

xdotool key --window "$wid" alt+Return
expect_full_screen "Alt+Enter"
xdotool key --window "$wid" alt+Return
expect_placement "$home" "back from Alt+Enter"

wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
expect_full_screen "maximised"
xdotool key --window "$wid" alt+Return
expect_placement "$home" "back from maximised"

grep -i "error" "$out/game.log" && fail "the game reported an error"
kill "$pid" 2>/dev/null
kill "$wm" 2>/dev/null
step "panels ($top $bottom $left $right): the window came back at $home both times"
exit 0
