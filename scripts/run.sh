#!/usr/bin/env bash
# Builds the program and starts it, with a simulated module on loopback to
# connect to.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVIX_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

ADDR=${KVLSIM_ADDR:-127.0.0.1}
PORT=${KVLSIM_PORT:-5020}
MODEL=${KVLSIM_MODEL:-KVL-P7142S}
build/sim/kvlsim --model "$MODEL" --address "$ADDR" --port "$PORT" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
echo "Simulated $MODEL listening on $ADDR port $PORT."
echo "In the program choose \"连接模块\", type the address $ADDR and set the port $PORT."
if [[ -x build/app/Zavix ]]; then
  build/app/Zavix
else
  echo "The program is not built yet; the simulator runs until Ctrl+C."
  wait $SIM
fi
