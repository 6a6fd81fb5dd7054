#!/bin/sh
# Sets everything up on a fresh Debian 12 machine, builds Korvalin and starts the
# standalone program.
#
# By default the program runs in a private network with only loopback, next to the
# simulated lamp on 127.0.0.1, so it can be tried without a lamp and without sending
# anything to the network. The simulated session keeps its settings apart from yours:
# the program's in build/release/simulated-home, the lamp's in
# build/release/simulated-lamp.settings, so a restart comes back as you left it. The
# program looks for the lamp's setup network at 127.0.0.2, where the simulated lamp waits
# after a factory reset. With --real-network it runs on the machine's own network, where
# it looks for a real lamp.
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

setup_address=127.0.0.2
lamp_settings="$PWD/build/release/simulated-lamp.settings"

# JUCE's standalone window restores the plug-in state it keeps in its settings file; the
# setup address in it must be the simulated lamp's, not the real default.
"$simulator" --setup-address "$setup_address" --seed-program-settings "$HOME/.config/Korvalin.settings"

exec tools/in-private-network.sh $display sh -c '"$1" --setup-address "$2" --state-file "$3" & lamp=$!; "$4"; kill $lamp' \
    sh "$simulator" "$setup_address" "$lamp_settings" "$program"
