#!/bin/sh
# offline.sh PROGRAM ARGS...: runs a test program in a network namespace of
# its own, with only its loopback interface up, so that the built-ins it
# calls with made-up host names and addresses (the built-in sweep, damaged
# games) can reach no other machine. Where no namespace can be made the
# program runs as it is, and says so.
if unshare -rn true 2>/dev/null; then
  exec unshare -rn sh -c 'ip link set lo up 2>/dev/null; exec "$0" "$@"' "$@"
fi
echo "offline.sh: no network namespace can be made here; running with the machine's network" >&2
exec "$@"
