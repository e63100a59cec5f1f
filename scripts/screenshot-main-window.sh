#!/usr/bin/env bash
# Takes the README's picture of the main window: starts Larkwell in the testing profile, in a
# temporary home, under Xvfb, over a few backlogs and work items of the last three hours, and captures the
# screen with ImageMagick's `import`. Needs xvfb and imagemagick (not part of the build).
#
#   scripts/screenshot-main-window.sh [larkwell binary] [output png]
set -euo pipefail
program=${1:-build/asan/desktop/larkwell}
output=${2:-docs/images/main-window.png}
program=$(realpath "$program")
mkdir -p "$(dirname "$output")"
output=$(realpath "$output")

if [ -z "${LW_SCREENSHOT_INNER:-}" ]; then
  export LW_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$program" "$output"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/cfg" XDG_DATA_HOME="$home/data" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" \
         "$XDG_DATA_HOME/larkwell-desktop-testing"
chmod 700 "$XDG_RUNTIME_DIR"

# Recent work, ending a few minutes ago (the pomodoros all finished: a timer started in the
# future would still be running): a command every few minutes, pomodoros of 25 + 5 minutes that
# the next command finds finished.
seq=0
minute=0
start=$(( $(date -u +%s) / 60 - 180 ))
cmd() { # cmd <minutes later> <user> <command(...)>
  minute=$((minute + $1))
  seq=$((seq + 1))
  printf '%d, %s, %s: %s\n' "$seq" "$(date -u -d "@$(( (start + minute) * 60 ))" +%Y-%m-%d\ %H:%M:00+00:00)" \
    "$2" "$3"
}
me=user@local.host
{
  cmd 0 admin@local.host 'CreateUser("user@local.host", "Local User")'
  cmd 1 $me 'CreateBacklog("b1", "Website relaunch")'
  cmd 1 $me 'CreateBacklog("b2", "Quarterly report")'
  cmd 1 $me 'CreateBacklog("b3", "Home")'
  cmd 1 $me 'CreateWorkitem("w1", "b1", "Draft the landing page copy #writing")'
  cmd 1 $me 'AddPomodoro("w1", "4")'
  cmd 1 $me 'CreateWorkitem("w2", "b1", "Review the open pull requests #review")'
  cmd 1 $me 'AddPomodoro("w2", "2")'
  cmd 1 $me 'CreateWorkitem("w3", "b1", "Fix the sign-up form on mobile #bug")'
  cmd 1 $me 'AddPomodoro("w3", "3")'
  cmd 1 $me 'CreateWorkitem("w4", "b1", "Prepare the demo for Friday")'
  cmd 1 $me 'AddPomodoro("w4", "2")'
  cmd 1 $me 'CreateWorkitem("w5", "b1", "Call the hosting provider #phone")'
  cmd 1 $me 'AddPomodoro("w5", "1")'
  cmd 1 $me 'CreateWorkitem("w6", "b2", "Collect the sales figures #review")'
  cmd 1 $me 'AddPomodoro("w6", "2")'
  cmd 1 $me 'CreateWorkitem("w7", "b3", "Book the car service #phone")'
  cmd 1 $me 'StartTimer("w2", "1500", "300")'
  cmd 30 $me 'StartTimer("w2", "1500", "300")'
  cmd 30 $me 'CompleteWorkitem("w2", "finished")'
  cmd 1 $me 'StartTimer("w1", "1500", "300")'
  cmd 10 $me 'AddInterruption("w1", "Phone", "60")'
  cmd 20 $me 'StartTimer("w1", "1500", "300")'
  cmd 30 $me 'StartTimer("w3", "1500", "300")'
  cmd 30 $me 'AddPomodoro("w7", "1")'
} > "$XDG_DATA_HOME/larkwell-desktop-testing/larkwell-testing.txt"

"$program" --testing &
pid=$!
sleep "${LW_SCREENSHOT_WAIT:-8}"
if command -v xdotool >/dev/null; then
  # The testing profile starts as a first run: its configuration wizard is not in the picture.
  for wizard in $(xdotool search --onlyvisible --name '^First-time configuration' || true); do
    xdotool windowclose "$wizard" || true
  done
  sleep 1
  window=$(xdotool search --onlyvisible --name '^Larkwell' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The backlog list's third row (rows of 25 pixels under the tool bar).
  xdotool mousemove $((X + 96)) $((Y + 183)) click 1 mousemove $((X + 690)) $((Y + 490))
  sleep 2
fi
import -window root "$home/screen.png"
# Only the window: the screen around it is black.
convert "$home/screen.png" -trim +repage -strip "$output"
kill "$pid"
wait "$pid" || true
echo "wrote $output"
