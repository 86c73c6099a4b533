#!/bin/bash
# Full screen as the player sees it, in a real X window under a window manager (openbox on
# Xvfb): the 800 x 600 picture scaled to the screen's height, centred, with black bars, compared
# with what the simulator draws for the same screen scaled the same way. One part of the journey
# a run, each with a game of its own:
#
#   menu      the main menu in the window, full screen by Alt+Enter, its quit overlay, and back
#   game      a game started full screen, the quit overlay over the road, "YES" to the main menu
#   maximise  full screen by maximising the window, and back to the window by Alt+Enter
#
# The pointer is moved and clicked in screen pixels, so a "YES" that lands shows the pointer maps
# to the picture in full screen as it does in the window.
#
# Usage: desktop_fullscreen.sh GAME SIM DATA OUT PART   (run under scripts/with-xvfb; OUT keeps the
# pictures). Exit status 77 (skipped) when xdotool, wmctrl, openbox or ImageMagick is missing.
set -u
game=$1 sim=$2 data=$3 out=$4 part=$5
me="desktop_fullscreen $part"

for tool in xdotool wmctrl openbox xwininfo import convert; do
    command -v "$tool" >/dev/null || { echo "desktop_fullscreen: no $tool, skipped"; exit 77; }
done
rm -rf "$out" && mkdir -p "$out/config" "$out/sim-home"

fail() {
    echo "$me: $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    exit 1
}
. "$(dirname "$0")/desktop_lib.sh"

# What the simulator draws, the pointer where the player's will be (on nothing that lights up).
case $part in
    menu | maximise)
        printf '300 key-down Escape\n400 mouse-move 300 300\n1000 key-down Escape\n' >"$out/menu.txt"
        "$sim" --data "$data" --home "$out/sim-home" --script "$out/menu.txt" --until-ms 1300 \
            --screenshot 900:"$out/want-menu.png" --screenshot 1200:"$out/want-menu-overlay.png" ||
            fail "the simulator failed"
        wants="menu menu-overlay"
        ;;
    game)
        printf '300 key-down Escape\n400 mouse-move 300 300\n' >"$out/menu.txt"
        "$sim" --data "$data" --home "$out/sim-home" --script "$out/menu.txt" --until-ms 1000 \
            --screenshot 900:"$out/want-menu.png" || fail "the simulator failed"
        echo "2600 key-down Escape" >"$out/game.txt"
        "$sim" --data "$data" --home "$out/sim-home" --play 1 --script "$out/game.txt" --until-ms 3000 \
            --screenshot 2500:"$out/want-game.png" --screenshot 2900:"$out/want-game-overlay.png" ||
            fail "the simulator failed"
        wants="menu game game-overlay"
        ;;
    *) fail "no part '$part' (menu, game or maximise)" ;;
esac
step "the simulator drew ${wants}"

start_openbox
read -r sw sh < <(screen_now)

# Where the picture lands on the whole screen, and the simulator's pictures as it shows them there.
letterbox "$sw" "$sh"
for want in $wants; do
    full_screen_picture "$out/want-$want.png" "$sw" "$sh" "$out/want-$want-full.png"
done

export XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" SDL_AUDIODRIVER=dummy
"$game" >"$out/game.log" 2>&1 &
pid=$!
find_game_window

whole="${sw}x${sh}+0+0"
window="800x600+0+0"
# The screen (full) or the window (window) shows WANT within CROP; the last picture taken is kept
# as got-WANT.png.
shows() {
    local how=$1 want=$2 crop=$3 got x y w h d
    got="$out/got-$(basename "$want" .png).png"
    if [ "$how" = full ]; then
        import -window root -quality 10 "$got"
    else
        # Where the inside of the window is: under openbox, xdotool's geometry is off by the
        # title bar.
        read -r x y w h < <(placement)
        [ -n "${h:-}" ] || fail "the window went away"
        import -window root -crop "${w}x${h}+${x}+${y}" +repage -quality 10 "$got"
    fi
    d=$(difference "$got" "$want" "$crop")
    seen="difference $d, see $got"
    alike "$d"
}
expect_screen() { within "$STEP_SECONDS" "the $1 screen shows $(basename "$2") ($3)" shows "$@"; }
# The main menu, whole, and without the quit overlay in its middle (whose difference spread over
# the whole picture would be small).
expect_menu() {
    if [ "$1" = full ]; then
        expect_screen full "$2" "$whole"
        expect_screen full "$2" "$(crop_on_screen 400x240+200+175)"
    else
        expect_screen window "$2" "$window"
        expect_screen window "$2" 400x240+200+175
    fi
}
expect_size() { within "$STEP_SECONDS" "$3: the window is $1 x $2" placement_is "$1" "$2"; }
# Moves the pointer to a point of the picture, full screen.
point_at() { xdotool mousemove $(to_screen "$1" "$2"); }
# Back to the window by Alt+Enter: 800 x 600 and the main menu in it.
back_to_the_window() {
    xdotool key --window "$wid" alt+Return
    expect_size 800 600 "$1"
    xdotool mousemove --window "$wid" 300 300
    expect_menu window "$out/want-menu.png"
}

# Past the splash to the main menu in the window.
expect_title "Vandrax"
xdotool windowactivate --sync "$wid" mousemove --window "$wid" 300 300 click 1
expect_menu window "$out/want-menu.png"

case $part in
    menu)
        xdotool key --window "$wid" alt+Return
        expect_size "$sw" "$sh" "Alt+Enter"
        point_at 300 300
        expect_menu full "$out/want-menu-full.png"
        xdotool key Escape
        expect_title "Vandrax [Pause]"
        expect_screen full "$out/want-menu-overlay-full.png" "$whole"
        expect_screen full "$out/want-menu-overlay-full.png" "$(crop_on_screen 400x240+200+175)"
        xdotool key Escape
        expect_title "Vandrax"
        back_to_the_window "back from Alt+Enter"
        ;;
    game)
        xdotool key --window "$wid" alt+Return
        expect_size "$sw" "$sh" "Alt+Enter"
        # A game: the bottom panel's lower band at the start (the road above it and its traffic
        # are the game's own dice), then the quit overlay over the road; "YES" ends the game.
        point_at 640 145
        xdotool click 1 # START GAME
        point_at 150 300
        # The Bulldogs, clicked once the clan choice is up (until the game shows).
        chosen() {
            xdotool click 1
            [ "$(xdotool getwindowname "$wid")" = "Vandrax" ] && shows full "$out/want-game-full.png" \
                "$(crop_on_screen 800x56+0+544)"
        }
        within "$STEP_SECONDS" "a game of the Bulldogs shows full screen" chosen
        pause_the_game
        expect_screen full "$out/want-game-overlay-full.png" "$(crop_on_screen 400x240+200+175)"
        point_at 300 365
        xdotool click 1 # YES
        expect_title "Vandrax"
        point_at 300 300
        expect_menu full "$out/want-menu-full.png"
        ;;
    maximise)
        wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
        expect_size "$sw" "$sh" "maximised"
        point_at 300 300
        expect_menu full "$out/want-menu-full.png"
        back_to_the_window "back from maximised"
        ;;
esac

kill -0 "$pid" 2>/dev/null || fail "the game ended"
kill "$pid"
wait "$pid" 2>/dev/null
kill "$wm" 2>/dev/null
grep -q "vandrax:" "$out/game.log" && fail "the game reported: $(cat "$out/game.log")"
step "${sw}x${sh}: full screen as the simulator draws it, scaled ${scale}x"
exit 0
