#!/bin/bash
# The real game in a real X window (Xvfb), played with xdotool the way a player would: the splash
# by a click, "START GAME", a clan, a few seconds of driving, Escape, "YES" in the quit overlay,
# and back on the main menu. Each step is checked by the window title and by comparing a
# screenshot of the window with what the simulator draws for the same screen.
#
# Usage: desktop_menus.sh GAME SIM DATA OUT      (run under scripts/with-xvfb; OUT keeps the screenshots)
# Exit status 77 (skipped) when xdotool or ImageMagick is missing.
set -u
game=$1 sim=$2 data=$3 out=$4
me=desktop_menus

for tool in xdotool import compare convert; do
    command -v "$tool" >/dev/null || { echo "desktop_menus: no $tool, skipped"; exit 77; }
done
rm -rf "$out" && mkdir -p "$out/config" "$out/sim-home"

fail() {
    echo "desktop_menus: $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}
. "$(dirname "$0")/desktop_lib.sh"

# What the simulator draws for each screen, with the pointer where the player's will be.
cat >"$out/menus.txt" <<'EOF'
300 key-down Escape
400 mouse-move 300 300
600 mouse-move 640 145
900 mouse-down left
EOF
"$sim" --data "$data" --home "$out/sim-home" --script "$out/menus.txt" --until-ms 1300 \
    --screenshot 500:"$out/want-menu.png" --screenshot 800:"$out/want-menu-start.png" \
    --screenshot 1200:"$out/want-clan.png" || fail "the simulator failed"
echo "2600 key-down Escape" >"$out/overlay.txt"
"$sim" --data "$data" --home "$out/sim-home" --play 1 --script "$out/overlay.txt" --until-ms 3000 \
    --screenshot 2900:"$out/want-overlay.png" || fail "the simulator failed"

export XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" SDL_AUDIODRIVER=dummy
"$game" >"$out/game.log" 2>&1 &
pid=$!

find_game_window

# The window shows WANT (within CROP, if given); the last picture taken is kept as got-WANT.png.
shows() {
    local want=$1 crop=${2:-} geometry got d
    got="$out/got-$(basename "$want" .png).png"
    geometry=$(xdotool getwindowgeometry --shell "$wid") || fail "the window went away"
    eval "$geometry"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -quality 10 "$got"
    d=$(difference "$got" "$want" $crop)
    seen="difference $d, see $got"
    alike "$d"
}
expect_screen() { within "$STEP_SECONDS" "the window shows $(basename "$1")" shows "$@"; }

move() { xdotool mousemove --window "$wid" "$1" "$2"; }
click() { xdotool click 1; }

expect_title "Vandrax"
move 300 300
click                                   # the splash
expect_screen "$out/want-menu.png"
move 640 145
expect_screen "$out/want-menu-start.png"  # "START GAME" lights up
click
expect_screen "$out/want-clan.png"      # the pointer was moved onto the Bulldogs' picture
move 150 300
click
expect_title "Vandrax"
pause_the_game
expect_screen "$out/want-overlay.png" 400x240+200+175
move 300 365
click                                   # "YES"
expect_title "Vandrax"
move 300 300
expect_screen "$out/want-menu.png"

kill -0 "$pid" 2>/dev/null || fail "the game ended"
kill "$pid"
wait "$pid" 2>/dev/null
grep -q "vandrax:" "$out/game.log" && fail "the game reported: $(cat "$out/game.log")"
step "the window went splash, main menu, clan choice, game, quit overlay, main menu"
exit 0
