#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end run: the installed Quendrix in a real X server (Xvfb, 800 x 600),
# driven by real X input (xdotool) and read through the accessibility bus
# (AT-SPI); then on a second one (1024 x 768) under window managers
# (openbox, xfwm4 with its compositor, mutter), on weston (Wayland, natively and
# through Xwayland) and with a screen reader (Orca, speaking through
# speech-dispatcher's dummy module). Screenshots, accessible-tree dumps and
# what Orca said are kept in BUILD/e2e-artifacts.
#
#   tests/e2e/run.sh
#
# QUENDRIX_E2E_BUILD names the build folder to use (default build-e2e in the
# checkout, configured as Release without tests); it is brought up to date
# (QUENDRIX_E2E_JOBS parallel jobs; not at all with QUENDRIX_E2E_NO_BUILD=1)
# and installed into a temporary prefix. Needs Xvfb, xdotool, x11-utils,
# ImageMagick, dbus-daemon, at-spi2-core, desktop-file-utils, python3-pyatspi,
# openbox, xfwm4, mutter, weston, Xwayland, Qt's Wayland plugin, orca and
# speech-dispatcher (scripts/install-deps test installs them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${QUENDRIX_E2E_BUILD:-$top/build-e2e}
jobs=${QUENDRIX_E2E_JOBS:-${QUENDRIX_JOBS:-$(nproc)}}
python=/usr/bin/python3   # Debian's, which has pyatspi
atspi_launcher=/usr/libexec/at-spi-bus-launcher

fail() { echo "e2e: $*" >&2; exit 1; }
for tool in Xvfb xdotool xwininfo xprop import dbus-daemon dbus-send update-desktop-database desktop-file-validate appstreamcli xclip \
    openbox xfwm4 mutter weston Xwayland orca speech-dispatcher; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/install-deps test installs it)"
done
[ -x "$atspi_launcher" ] || fail "$atspi_launcher is missing (package at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || fail "$python cannot import pyatspi (package python3-pyatspi)"

if [ "${QUENDRIX_E2E_NO_BUILD:-0}" = 1 ]; then
  [ -x "$build/bin/quendrix" ] || fail "no program in $build to reuse"
  echo "e2e: using the program built in $build"
else
  echo "e2e: building Quendrix (Release) in $build ..."
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$build" --target quendrix -j"$jobs"
fi

artifacts=$build/e2e-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/quendrix-e2e.XXXXXX")")
xvfb_pid='' desktop_xvfb_pid='' bus_pid='' atspi_pid='' a11y_address=''
stop_processes() {
  set +e
  # The registry daemon, started by our accessibility bus, is no child of
  # ours: the bus names its process. The launcher ends the bus itself.
  if [ -n "$a11y_address" ]; then
    registry=$(dbus-send --bus="$a11y_address" --print-reply=literal --dest=org.freedesktop.DBus \
      / org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.atspi.Registry 2>/dev/null |
      awk '{print $NF}')
    [ -n "$registry" ] && kill "$registry"
  fi
  [ -n "$atspi_pid" ] && kill "$atspi_pid"
  [ -n "$bus_pid" ] && kill "$bus_pid"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid"
  [ -n "$desktop_xvfb_pid" ] && kill "$desktop_xvfb_pid"
  wait 2>/dev/null
  rm -rf "$work"
}
trap stop_processes EXIT

# Drive c: is the fixture; the program is installed on it, as it would be
# on c: = / of a real machine, so that its own path has a DOS form.
drive=$work/c
prefix=$drive/programme/quendrix
echo "e2e: installing into $prefix ..."
cmake --install "$build" --prefix "$prefix" >/dev/null
# The installed program must not lean on the checkout or the build folder;
# Qt string literals are UTF-16, hence both encodings.
for folder in "$top" "$(realpath "$build")"; do
  for encoding in S l; do
    ! strings -a -e"$encoding" "$prefix/bin/quendrix" | grep -qF "$folder" ||
      fail "the installed program holds the path $folder"
  done
done
# A fixed stamp, so the information dialog's date and time are known.
TZ=UTC touch -d '1996-11-15 14:30:20' "$prefix/bin/quendrix"
"$python" "$here/fixture.py" "$drive"

# A home of its own, on drive c: (so the test viewer's desktop entry has a
# DOS path), with the test viewer as the default program for text/plain.
export HOME=$drive/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run
# As after an install into /usr/local: the program on PATH, its desktop
# entry and icons where the desktop looks for them.
export XDG_DATA_DIRS=$prefix/share:/usr/local/share:/usr/share
export PATH=$prefix/bin:$PATH
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
install -m 755 "$here/viewer.sh" "$work/viewer.sh"
cat >"$XDG_DATA_HOME/applications/e2e-viewer.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Testbetrachter
Exec="$work/viewer.sh" %f
MimeType=text/plain;
NoDisplay=true
EOF
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
text/plain=e2e-viewer.desktop
EOF
update-desktop-database "$XDG_DATA_HOME/applications"
export E2E_VIEWER_LOG=$artifacts/viewer.log E2E_VIEWER_RELEASE=$work/viewer.release

export QUENDRIX_DRIVES="c=$drive"
unset WINDIR WINEPREFIX QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC

# Waits for a file to get content: the X server and the bus write their
# display number and address into one when they are ready.
wait_file() {
  local file=$1 what=$2 i
  for i in $(seq 100); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  fail "$what did not start"
}

# Starts Xvfb with the screen SIZE on a free display number (from a random
# start well above the usual ones, so that nothing else that assumes :0 or
# :99 talks to this server) and sets started_display and started_pid. Xvfb
# reports the number on fd 9 once it accepts connections.
start_xvfb() {
  local size=$1 name=$2 n i
  started_display='' started_pid=''
  for n in $(seq $((200 + RANDOM % 600)) 999); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    rm -f "$work/$name.display"
    Xvfb ":$n" -displayfd 9 -screen 0 "${size}x24" -nolisten tcp -noreset \
      9>"$work/$name.display" >"$artifacts/$name.log" 2>&1 &
    started_pid=$!
    for i in $(seq 100); do
      [ -s "$work/$name.display" ] && break
      kill -0 "$started_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/$name.display" ]; then started_display=:$n; return 0; fi
    wait "$started_pid" 2>/dev/null || true   # lost the race for :$n; next one
    started_pid=''
  done
  fail "Xvfb did not start (see $artifacts/$name.log)"
}

# The design screen for the steps without a window manager; a larger one
# for the window manager and the screen reader, where the window can grow
# by a third.
start_xvfb 800x600 xvfb
display=$started_display xvfb_pid=$started_pid
start_xvfb 1024x768 xvfb-desktop
desktop_display=$started_display desktop_xvfb_pid=$started_pid
export DISPLAY=$display

dbus-daemon --session --nofork --print-address=9 9>"$work/bus" >"$artifacts/dbus.log" 2>&1 &
bus_pid=$!
wait_file "$work/bus" "the session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

"$atspi_launcher" --launch-immediately >"$artifacts/atspi.log" 2>&1 &
atspi_pid=$!
for i in $(seq 100); do
  a11y_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') && [ -n "$a11y_address" ] && break
  [ "$i" -eq 100 ] && fail "the accessibility bus did not start"
  sleep 0.1
done
echo "e2e: X servers $DISPLAY (800x600x24) and $desktop_display (1024x768x24)," \
  "session bus and accessibility bus are up"

status=0
timeout -k 20 300 "$python" "$here/drive.py" \
  --program "$prefix/bin/quendrix" --drive "$drive" --artifacts "$artifacts" \
  --viewer-log "$E2E_VIEWER_LOG" --viewer-release "$E2E_VIEWER_RELEASE" \
  --desktop-display "$desktop_display" || status=$?
echo "e2e: screenshots and accessible trees in $artifacts"
[ "$status" -eq 124 ] && echo "e2e: the run took longer than 300 s" >&2
exit "$status"
