#!/bin/sh
# Sets everything up on a fresh Debian 12 machine, builds Korvalin and starts the
# standalone program.
#
# By default the program runs in a private network with only loopback, next to the
# simulated lamp on 127.0.0.1, so it can be tried without a lamp and without sending
# anything to the network; its settings are kept in build/release/simulated-home. With --real-network it runs on the machine's own network,
# where it looks for a real lamp.
set -eu
cd "$(dirname "$0")/.."

tools/install-dependencies.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release --parallel "$(nproc)" --target Korvalin_Standalone korvalin-lamp-simulator

program=build/release/targets/Korvalin_artefacts/Release/Standalone/Korvalin
simulator=$(find build/release/tools/lamp-simulator -type f -name korvalin-lamp-simulator -perm -u+x | head -n 1)

display=""
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting the program on a virtual screen (xvfb-run)."
    display="xvfb-run -a"
fi

if [ "${1:-}" = --real-network ]; then
    exec $display "$program"
fi

# The simulated session keeps its settings apart from the real ones, so the simulated
# lamp's address never ends up in the settings a real session starts from.
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$PWD/build/release/simulated-home"
mkdir -p "$HOME"

exec tools/in-private-network.sh $display sh -c '"$1" & lamp=$!; "$2"; kill $lamp' sh "$simulator" "$program"
