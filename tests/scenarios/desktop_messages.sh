#!/bin/bash
# The game's message box lies whole on the screen: started under openbox on a 1280 x 1024 screen
# with a damaged settings file, the game tells where it kept the damaged copy, a message whose
# one-line form was 1 500 pixels and more wide. Its box must lie inside the screen, no wider than
# a 1 024 x 768 desktop, and answering it lets the game go on.
# Every wait has a bound; nothing sleeps for a fixed time.
#
# Usage: desktop_messages.sh GAME OUT   (run under scripts/with-xvfb 1280x1024x24; OUT keeps the files)
# Exit status 77 (skipped) when xdotool, wmctrl, openbox, xwininfo or xprop is missing.
set -u
game=$1 out=$2
me=desktop_messages

for tool in xdotool wmctrl openbox xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "$me: no $tool, skipped"; exit 77; }
done
rm -rf "$out" && mkdir -p "$out/config/vandrax" "$out/data"

fail() {
    echo "$me: $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    exit 1
}
. "$(dirname "$0")/desktop_lib.sh"

start_openbox
read -r screen_w screen_h <<<"$(screen_now)"
[ "$screen_w $screen_h" = "1280 1024" ] || fail "the screen is $screen_w x $screen_h, not 1280 x 1024"

# Bytes that are no settings file: read in part, so the game keeps them in a copy and says where.
head -c 3000 /dev/zero | tr '\0' 'Z' >"$out/config/vandrax/Config.cfg"
export XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" SDL_AUDIODRIVER=dummy

"$game" >"$out/game.out" 2>"$out/game.err" &
pid=$!

# The message box is a dialog window of its own with the game's name; the settings are read before
# the game's window is shown, so it is the first window up.
box_up() {
    local w
    # SDL names the box in UTF-8 only, which xdotool's search does not read: xwininfo's tree does.
    for w in $(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Vandrax\":" {print $1}'); do
        if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep _NET_WM_WINDOW_TYPE_DIALOG >/dev/null &&
            xwininfo -id "$w" 2>/dev/null | grep IsViewable >/dev/null; then
            box=$w
            return 0
        fi
    done
    seen="no dialog named Vandrax"
    return 1
}
within "$STEP_SECONDS" "the message box is up" box_up
grep -q "The settings file was damaged. A copy of it is kept as '$out/config/vandrax/Config.cfg.damaged-" \
    "$out/game.err" || fail "the game did not tell where the copy is: $(cat "$out/game.err")"

# The box as the window manager placed it, once it has its final size and place: the same at two
# looks in a row.
last_place=""
box_placed() {
    local now
    now=$(wid=$box placement)
    read -r bx by bw bh <<<"$now"
    seen="the box is ${bw}x${bh} at $bx,$by"
    [ -n "${bh:-}" ] && [ "$bw" -gt 0 ] && [ "$bh" -gt 0 ] && [ "$now" = "$last_place" ] && return 0
    last_place=$now
    return 1
}
within "$STEP_SECONDS" "the box has a size" box_placed
import -window "$box" "$out/box.png" 2>/dev/null || true
[ "$bw" -le 1024 ] || fail "the box is $bw pixels wide, wider than a 1024 x 768 desktop"
[ "$bx" -ge 0 ] && [ "$by" -ge 0 ] && [ $((bx + bw)) -le "$screen_w" ] && [ $((by + bh)) -le "$screen_h" ] ||
    fail "the box (${bw}x${bh} at $bx,$by) does not lie inside the $screen_w x $screen_h screen"
step "the box is ${bw}x${bh} at $bx,$by, whole on the screen"

# Answered, the box goes and the game goes on to show its window.
xdotool key --window "$box" Return
box_gone() {
    seen="the active window is $(xdotool getactivewindow 2>/dev/null)"
    ! xwininfo -id "$box" >/dev/null 2>&1 || ! xwininfo -id "$box" | grep -q "IsViewable"
}
within "$STEP_SECONDS" "the box is answered and gone" box_gone
find_game_window
kill -TERM "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
within "$STEP_SECONDS" "the game ends on SIGTERM" ended
pid=""
kill "$wm" 2>/dev/null
echo "$me: the damaged-settings box is ${bw}x${bh} at $bx,$by on the $screen_w x $screen_h screen"
exit 0
