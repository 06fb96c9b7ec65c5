#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up, even inside the one the
# suite already runs in: for a target that binds a port every other test may bind too.
set -euo pipefail
flags=(-n)
[ "$(id -u)" -eq 0 ] || flags=(-r -n)
exec unshare "${flags[@]}" -- bash -c 'ip link set lo up || exit 97; exec "$@"' own_netns "$@"
