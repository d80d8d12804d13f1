#!/bin/sh
# xvfb-run -a with the given arguments, run a second time when the program
# under it could not reach the new server's display: under a loaded ctest -j
# the fresh server can refuse the first connection, and SDL then falls back
# to a driver that draws nowhere, which the window host refuses. Any other
# outcome, pass or fail, is the first run's.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
xvfb-run -a "$@" >"$out" 2>&1
status=$?
if [ "$status" -ne 0 ] && grep -q "cannot open a window: no display could be reached" "$out"; then
  echo "(the display could not be reached; running once more)" >&2
  xvfb-run -a "$@"
  exit $?
fi
cat "$out"
exit "$status"
