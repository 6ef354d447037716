#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Test viewer, the default program for text/plain in the end-to-end run.
# Notes how it was started, shows a small window below Quendrix's (so the
# screenshot shows it), and stays open until the driver lets it go
# (E2E_VIEWER_RELEASE appears), so the driver can watch Quendrix wait.
log=${E2E_VIEWER_LOG:?}
release=${E2E_VIEWER_RELEASE:?}
{
  printf 'cwd=%s\n' "$(pwd)"
  for arg in "$@"; do printf 'arg=%s\n' "$arg"; done
} >>"$log"
window=
if command -v xmessage >/dev/null 2>&1; then
  # xmessage's default font is Latin-1.
  text=$(printf 'Testbetrachter: %s' "$*" | iconv -f UTF-8 -t ISO-8859-1//TRANSLIT 2>/dev/null) ||
    text="Testbetrachter"
  xmessage -geometry +8+470 -buttons '' "$text" &
  window=$!
fi
echo running >>"$log"
i=0
while [ ! -e "$release" ] && [ "$i" -lt 600 ]; do
  sleep 0.1
  i=$((i + 1))
done
if [ -n "$window" ]; then
  kill "$window" 2>/dev/null
  wait "$window" 2>/dev/null
fi
echo ended >>"$log"
