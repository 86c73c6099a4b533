# What the desktop tests share; sourced after each defines fail() and sets me (its name).
#
# Every wait is on something the test can see (a window, a title, a picture, a placement) and has a
# bound in seconds of wall time, not in tries: on a busy machine each try takes longer, and a bound
# in tries would grow with it. Each step prints a line as it passes, with the seconds since the
# start, and a step that runs out of time names itself.

began=$SECONDS
step() { echo "${me:-desktop}: $((SECONDS - began)) s: $*"; }

# within SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, for up to SECONDS; then prints
# WHAT as a step passed, or fails naming WHAT and what the last try saw (in $seen, which COMMAND
# may set).
within() {
    local limit=$1 what=$2 deadline
    shift 2
    deadline=$((SECONDS + limit))
    seen=""
    while :; do
        if "$@"; then
            step "$what"
            return 0
        fi
        [ "$SECONDS" -ge "$deadline" ] && fail "$what: not within $limit s${seen:+ ($seen)}"
        sleep 0.1
    done
}

# How long a step may take at most: far beyond what it takes on a busy machine (a few seconds),
# so that only a fault reaches it.
STEP_SECONDS=${STEP_SECONDS:-40}

# Finds the game's window and sets wid. Only a mapped window counts: a window made and dropped
# while the renderer is chosen may carry the title for a moment and be gone by the next query.
game_window_shown() {
    wid=$(xdotool search --onlyvisible --name '^Vandrax' 2>/dev/null | head -1)
    [ -n "$wid" ]
}
find_game_window() { within "$STEP_SECONDS" "the game's window is shown" game_window_shown; }

# The window's title is TITLE.
title_is() {
    seen="the title is '$(xdotool getwindowname "$wid" 2>/dev/null)'"
    [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$1" ]
}
expect_title() { within "$STEP_SECONDS" "the title reads '$1'" title_is "$1"; }

# The window's inside is at "X Y W H" (placement), or of the size "W H" when only two are given.
placement_is() {
    local got
    got=$(placement)
    seen="the window is at '$got'"
    if [ $# -eq 2 ]; then
        [ "$(echo "$got" | cut -d' ' -f3-)" = "$1 $2" ]
    else
        [ "$got" = "$*" ]
    fi
}

# X Y WIDTH HEIGHT of the window's inside, in screen pixels.
placement() {
    xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                               /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

# Difference of two pictures within a region of both (WxH+X+Y), 0 = the same, 1 = opposite.
# The crops go through files: ImageMagick's security policy here refuses to read /dev/fd, and a
# comparison that reads nothing must not pass for a match, so no figure prints "unreadable".
difference() {
    local crop=${3:-800x600+0+0} value
    # One process crops both and compares them: the crops never pass through a pipe.
    value=$(convert \( "$1" -crop "$crop" +repage \) \( "$2" -crop "$crop" +repage \) -metric RMSE -compare \
        -format '%[distortion]' info: 2>/dev/null)
    echo "${value:-unreadable}"
}

# A difference small enough to call the pictures the same (a figure, and under 0.05).
alike() { awk -v d="$1" 'BEGIN { exit !(d ~ /^[0-9.]+(e[-+]?[0-9]+)?$/ && d + 0 < 0.05) }'; }

# Starts openbox with ARGS and waits up to 10 s for it to manage the screen; sets wm.
start_openbox() {
    openbox --sm-disable "$@" >"$out/openbox.log" 2>&1 &
    wm=$!
    within "$STEP_SECONDS" "the window manager runs" eval 'wmctrl -m >/dev/null 2>&1'
}

# The screen's size, "W H".
screen_now() { xwininfo -root | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h}'; }

# Where full screen puts the 800 x 600 picture on a screen of W x H: scaled as large as fits,
# centred. Sets scale, pw and ph (its size) and px and py (its corner).
letterbox() {
    scale=$(awk -v w="$1" -v h="$2" 'BEGIN { s = w / 800; if (h / 600 < s) s = h / 600; print s }')
    pw=$(awk -v s="$scale" 'BEGIN { printf "%d", 800 * s + 0.5 }')
    ph=$(awk -v s="$scale" 'BEGIN { printf "%d", 600 * s + 0.5 }')
    px=$((($1 - pw) / 2)) py=$((($2 - ph) / 2))
}
# A point of the picture in screen pixels (after letterbox).
to_screen() { awk -v s="$scale" -v x="$1" -v y="$2" -v ox="$px" -v oy="$py" 'BEGIN { printf "%d %d", ox + x * s, oy + y * s }'; }
# A crop of the picture (WxH+X+Y) in screen pixels (after letterbox).
crop_on_screen() {
    echo "$1" | awk -F'[x+]' -v s="$scale" -v ox="$px" -v oy="$py" \
        '{ printf "%dx%d+%d+%d", $1 * s, $2 * s, ox + $3 * s, oy + $4 * s }'
}
# The simulator's picture WANT as full screen shows it on a W x H screen (after letterbox): scaled
# smoothly, black bars around; written to OUT.
full_screen_picture() {
    convert "$1" -filter Triangle -resize "${pw}x${ph}!" -background black -gravity center \
        -extent "$2x$3" "$4"
}

# Escape in a game until the quit overlay is up: the level banner refuses Escape for its first two
# seconds, and a player presses again. Each press is given two seconds to show before the next,
# which would undo it.
escape_pauses() {
    local until=$((SECONDS + 2))
    title_is "Vandrax [Pause]" && return 0
    xdotool key Escape
    while [ "$SECONDS" -le "$until" ]; do
        title_is "Vandrax [Pause]" && return 0
        sleep 0.1
    done
    return 1
}
pause_the_game() { within "$STEP_SECONDS" "Escape brings up the quit overlay" escape_pauses; }
