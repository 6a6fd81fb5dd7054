#!/bin/sh
# Runs a command in a private network namespace in which only loopback is up, so that
# nothing it sends can leave the machine.
if [ "$(id -u)" = 0 ]; then
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
else
    exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
