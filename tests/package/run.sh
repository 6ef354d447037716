#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: built from a copy of the checkout's files (so nothing
# lands beside the checkout), checked with lintian (no error, no warning),
# its metadata validated (AppStream, desktop entries, manual pages), then
# unpacked into a temporary root and started from there in Xvfb: the window
# appears and "Hilfe" finds the packaged help file.
#
#   tests/package/run.sh
#
# QUENDRIX_JOBS: parallel build jobs. Needs dpkg-dev, debhelper, fakeroot,
# lintian, appstream, desktop-file-utils, groff-base, man-db, Xvfb, xdotool
# (scripts/install-deps test installs them).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${QUENDRIX_JOBS:-$(nproc)}
fail() { echo "package: $*" >&2; exit 1; }
for tool in dpkg-buildpackage fakeroot lintian appstreamcli desktop-file-validate groff man Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/install-deps test installs it)"
done

work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/quendrix-package.XXXXXX")")
xvfb_pid='' program_pid=''
stop_processes() {
  set +e
  [ -n "$program_pid" ] && kill "$program_pid"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid"
  wait 2>/dev/null
  rm -rf "$work"
}
trap stop_processes EXIT

# The tracked files as they are in the checkout (outside git: every file
# but the build folders).
mkdir "$work/quendrix"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z) | (cd "$top" && tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$work/quendrix"
else
  tar -C "$top" --exclude='./build*' -cf - . | tar -xf - -C "$work/quendrix"
fi
echo "package: building the Debian package (without the tests) ..."
if ! (cd "$work/quendrix" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc -Pnocheck) \
    >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  fail "dpkg-buildpackage failed"
fi
deb=$(ls "$work"/quendrix_*_*.deb)
echo "package: $(basename "$deb") built; lintian ..."
lintian --fail-on error,warning --display-level ">=warning" "$deb" 2>"$work/lintian.err" | tee "$work/lintian.out"
[ ! -s "$work/lintian.out" ] || fail "lintian reports the tags above"

root=$work/root
dpkg-deb -x "$deb" "$root"
appstreamcli validate --pedantic --no-net "$root"/usr/share/metainfo/*.metainfo.xml
echo
for entry in "$root"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$(basename "$entry") does not validate"
  grep -qE '^Exec=(/usr/bin/quendrix|sh -c .* /usr/bin/quendrix %f)$' "$entry" ||
    fail "$(basename "$entry") does not start /usr/bin/quendrix"
done
for page in "$root"/usr/share/man/man1/quendrix.1.gz "$root"/usr/share/man/de/man1/quendrix.1.gz; do
  [ -f "$page" ] || fail "no manual page $page"
  warnings=$( { zcat "$page" | groff -ww -z -man -K utf8; } 2>&1; { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1)
  [ -z "$warnings" ] || fail "the manual page $page gives warnings: $warnings"
done
echo "package: lintian, AppStream, desktop entries and manual pages are clean"

# The unpacked program, in a virtual X server without window manager (its
# window at the top-left corner), started in a folder with a mask list file
# and no help file of its own.
start=$work/start
mkdir -p "$start" "$work/home" "$work/run"
printf '*.txt\r\n' >"$start/Quendrix.txt"
chmod 700 "$work/run"
for n in $(seq $((200 + RANDOM % 600)) 999); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  rm -f "$work/display"
  Xvfb ":$n" -displayfd 9 -screen 0 800x600x24 -nolisten tcp -noreset 9>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for i in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] && break
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=''
done
[ -n "$xvfb_pid" ] || fail "Xvfb did not start"
export DISPLAY=:$n
(
  cd "$start"
  exec env -u WINDIR -u WINEPREFIX -u QT_QPA_PLATFORM HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" QUENDRIX_DRIVES="c=/" \
    LANG=C.UTF-8 "$root/usr/bin/quendrix"
) >"$work/program.log" 2>&1 &
program_pid=$!

# Waits until a window of that name is mapped; its id in $found.
wait_window() {
  local name=$1 i
  for i in $(seq 200); do
    found=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n1) && [ -n "$found" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended early"; }
    sleep 0.1
  done
  return 1
}
wait_window "QUENDRIX 11/96" || fail "the window of the unpacked program did not appear"
# "&Hilfe", the first command of the menu bar.
xdotool mousemove 20 8 click 1
if ! wait_window "Quendrix - Hilfe"; then
  xdotool search --onlyvisible --name "^Windows-Hilfe\$" >/dev/null 2>&1 &&
    fail "the help engine of the unpacked program did not find its help file"
  fail "no help window appeared"
fi
echo "package: the unpacked program shows its window and its help file"
