#!/usr/bin/env bash
# Runs a command inside a private desktop: Xvfb, a window manager with a system tray,
# a private D-Bus session and an unlocked gnome-keyring. Everything started here ends with it:
# every process of the run carries a tag in its environment (daemons that detach, helpers the
# window manager spawns and services the bus activates included), and the end stops them all.
set -euo pipefail

run_tag="$$-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
export KESTRIN_DESKTOP_RUN="$run_tag"
# Processes of this run other than this script (the listing's own processes are gone by then).
tagged_pids() {
  grep -lsxzF "KESTRIN_DESKTOP_RUN=$run_tag" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 |
    grep -vx -e "$$" -e "$BASHPID" || true
}

# Xvfb picks a free display itself and writes its number once it is ready, so runs started side
# by side never end up on one display (a check-then-start choice raced between them).
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
# The window manager can miss a plain TERM while the display goes away, so it gets KILL after 2 s.
stop_pid() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 20); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
}
stop_tagged() {
  local pids
  pids=$(tagged_pids)
  [ -z "$pids" ] && return 0
  kill $pids 2>/dev/null || true
  for _ in $(seq 20); do pids=$(tagged_pids); [ -z "$pids" ] && return 0; sleep 0.1; done
  kill -9 $pids 2>/dev/null || true
}
cleanup() {
  stop_pid "${inner_pid:-}"
  stop_pid "${wm_pid:-}"
  stop_pid "$xvfb_pid"
  stop_tagged
  wait 2>/dev/null || true
  rm -f "$display_file"
  [ -n "${private_home:-}" ] && rm -rf "$private_home" "$fb_home"
  return 0
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
for _ in $(seq 200); do [ "$(wc -l <"$display_file")" -ge 1 ] && break; sleep 0.05; done
n=$(head -n 1 "$display_file")
[ -n "$n" ] || { echo "with-desktop: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$n"

# fluxbox brings the system tray the tray icon docks into.
fb_home=$(mktemp -d)
mkdir -p "$fb_home/.fluxbox"
printf 'session.screen0.toolbar.visible: true\nsession.screen0.toolbar.tools: systemtray, clock\n' > "$fb_home/.fluxbox/init"
# Its wallpaper helper fails here and leaves a message window in the middle of the screen.
printf 'background: none\n' > "$fb_home/.fluxbox/overlay"
HOME="$fb_home" fluxbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

# Keyring, autostart entries and caches of the run stay in a private home.
private_home=$(mktemp -d)
mkdir -p "$private_home/data" "$private_home/config" "$private_home/cache" "$private_home/runtime"
chmod 700 "$private_home/runtime"
export XDG_DATA_HOME="$private_home/data" XDG_CONFIG_HOME="$private_home/config"
export XDG_CACHE_HOME="$private_home/cache" XDG_RUNTIME_DIR="$private_home/runtime"

inner=$(cat <<'INNER'
set -e
export XDG_CURRENT_DESKTOP=KestrinTest NO_AT_BRIDGE=1
echo -n "kestrin-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || true
exec "$@"
INNER
)
# In the background, so that a signal to this script ends the run at once instead of after it.
dbus-run-session -- bash -c "$inner" with-desktop "$@" &
inner_pid=$!
status=0
wait "$inner_pid" || status=$?
inner_pid=
exit "$status"
