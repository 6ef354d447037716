#!/bin/sh
# Test viewer, the default program for text/plain in the end-to-end run.
# Notes how it was started, then stays open until the driver lets it go
# (E2E_VIEWER_RELEASE appears), so the driver can watch Quendrix wait.
log=${E2E_VIEWER_LOG:?}
release=${E2E_VIEWER_RELEASE:?}
{
  printf 'cwd=%s\n' "$(pwd)"
  for arg in "$@"; do printf 'arg=%s\n' "$arg"; done
  echo running
} >>"$log"
i=0
while [ ! -e "$release" ] && [ "$i" -lt 600 ]; do
  sleep 0.1
  i=$((i + 1))
done
echo ended >>"$log"
