#!/usr/bin/env bash
# Builds the program and starts it, with one simulated module of every model
# of the family on loopback to connect to (scripts/sim.sh: addresses
# 127.0.0.11 to 127.0.0.26, inputs moving as on a test bench).
#
#   scripts/run.sh              the simulators and the program
#   scripts/run.sh --sim-only   the simulators alone, until Ctrl+C
#
# KVLSIM_MODEL, KVLSIM_ADDR (127.0.0.x) and KVLSIM_PORT start a single module
# instead.  The simulators end with the program, and with this script however
# it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

sim_only=0
case ${1:-} in
  "") ;;
  --sim-only) sim_only=1 ;;
  -h | --help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: scripts/run.sh [--sim-only]" >&2; exit 2 ;;
esac

if ((sim_only)); then
  scripts/deps.sh
else
  scripts/deps.sh run
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVIX_BUILD_TESTS=OFF >/dev/null
if ((sim_only)); then
  cmake --build build -j "$(nproc)" --target kvlsim_app
else
  cmake --build build -j "$(nproc)"
fi

source scripts/sim.sh
app_pid=
cleanup() {
  if [[ -n $app_pid ]]; then kill -TERM "$app_pid" 2>/dev/null || true; fi
  sim_stop
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

sim_start build/sim/kvlsim $$
if ((sim_only)) || [[ ! -x build/app/Zavix ]]; then
  ((sim_only)) || echo "The program is not built (build/app/Zavix)."
  echo "The simulators run until Ctrl+C."
  wait "$SIM_PID" || true
  exit 0
fi
echo "In the program: \"设备操作\" → \"连接模块\", an address in \"IP地址\", the port in \"TCP端口号\","
echo "\"连接设备\"; then click the module in the device tree and log in with the password."
echo "The simulators stop when the program ends."
# In the background, so that a signal to this script is handled at once.
build/app/Zavix &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=
exit "$status"
