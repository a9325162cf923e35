#!/usr/bin/env bash
# The simulated modules that scripts/run.sh connects the program to: one
# module of each model of the family, each on its own loopback address
# (127.0.0.11, 127.0.0.12, ... in catalogue order) and the same port, their
# inputs moving as on a test bench (kvlsim --live).  Prints a table of model,
# address and port and the password, then runs until interrupted or killed;
# the simulator ends with this script however the script ends.
#
#   scripts/sim.sh [--kvlsim PATH] [--port P]
#
# --kvlsim: the simulator program (default build/sim/kvlsim).  --port: the
# port of every module; 0 gives each module a free port of its own.  Without
# it, 502 (the program's default) when the simulator may use it, else 5020.
# KVLSIM_MODEL, KVLSIM_ADDR (127.0.0.x) and KVLSIM_PORT start a single module
# instead (defaults KVL-P7142S, 127.0.0.1, 502 or 5020).
#
# Sourced (scripts/run.sh does), it only defines sim_start and sim_stop.

SIM_PID=
SIM_LOG=

# sim_start KVLSIM WATCH_PID [PORT]: starts the simulator, which ends when
# process WATCH_PID ends, waits until every module listens and prints the
# table.  Sets SIM_PID.  Returns 1 (with the simulator's messages) when the
# modules cannot be started.
sim_start() {
  local kvlsim=$1 watch=$2 port=${3:-}
  local -a models=() addresses=() ports=()
  if [[ ! -x $kvlsim ]]; then
    echo "sim.sh: no simulator program at $kvlsim" >&2
    return 1
  fi
  if [[ -n ${KVLSIM_MODEL:-}${KVLSIM_ADDR:-}${KVLSIM_PORT:-} ]]; then
    models=("${KVLSIM_MODEL:-KVL-P7142S}")
    addresses=("${KVLSIM_ADDR:-127.0.0.1}")
    [[ -n ${KVLSIM_PORT:-} ]] && port=$KVLSIM_PORT
  else
    # The family as the simulator lists it in its usage text.
    read -r -a models < <("$kvlsim" --help 2>&1 | sed -n 's/^ *Models: *//p')
    if ((${#models[@]} == 0)); then
      echo "sim.sh: $kvlsim lists no models" >&2
      return 1
    fi
    local i
    for i in "${!models[@]}"; do addresses+=("127.0.0.$((11 + i))"); done
  fi
  local a
  for a in "${addresses[@]}"; do
    if ! [[ $a =~ ^127\.0\.0\.([1-9][0-9]{0,2})$ ]] || ((BASH_REMATCH[1] > 254)); then
      echo "sim.sh: the simulators listen on 127.0.0.1 to 127.0.0.254 only, not on $a" >&2
      return 1
    fi
  done
  if [[ -n $port ]]; then
    if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port > 65535)); then
      echo "sim.sh: bad port $port" >&2
      return 1
    fi
    ports=("$((10#$port))")
  else
    ports=(502 5020)
  fi

  SIM_LOG=$(mktemp "${TMPDIR:-/tmp}/kvlsim.XXXXXX")
  local p k
  for p in "${ports[@]}"; do
    local -a args=(--live --watch-pid "$watch")
    for k in "${!models[@]}"; do args+=(--model "${models[k]}" --address "${addresses[k]}" --port "$p"); done
    "$kvlsim" "${args[@]}" >"$SIM_LOG" 2>&1 &
    SIM_PID=$!
    # Every module listens once the simulator says it is ready (bounded).
    local tries
    for ((tries = 0; tries < 200; ++tries)); do
      grep -q '^kvlsim: ready' "$SIM_LOG" && break
      kill -0 "$SIM_PID" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q '^kvlsim: ready' "$SIM_LOG"; then
      sim_print_table
      # Nothing is left behind even if this script is killed outright.
      rm -f "$SIM_LOG"
      SIM_LOG=
      return 0
    fi
    sim_stop_process
  done
  echo "sim.sh: the simulated modules did not start:" >&2
  cat "$SIM_LOG" >&2
  rm -f "$SIM_LOG"
  SIM_LOG=
  return 1
}

sim_print_table() {
  local password
  password=$(sed -n 's/^kvlsim: password //p' "$SIM_LOG")
  echo "Simulated modules (inputs moving as on a test bench), password ${password:-000000}:"
  echo
  printf '  %-12s %-14s %s\n' Model Address Port
  sed -n 's/^kvlsim: \([^ ]*\) listening on \([^ ]*\) port \([0-9]*\)$/\1 \2 \3/p' "$SIM_LOG" |
    while read -r model address port; do printf '  %-12s %-14s %s\n' "$model" "$address" "$port"; done
  echo
}

# Ends the simulator: SIGTERM, and SIGKILL when it has not ended within 5 s.
sim_stop_process() {
  [[ -n $SIM_PID ]] || return 0
  if kill -TERM "$SIM_PID" 2>/dev/null; then
    local tries
    for ((tries = 0; tries < 50; ++tries)); do
      kill -0 "$SIM_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$SIM_PID" 2>/dev/null || true
  fi
  wait "$SIM_PID" 2>/dev/null || true
  SIM_PID=
}

sim_stop() {
  sim_stop_process
  [[ -n $SIM_LOG ]] && rm -f "$SIM_LOG"
  SIM_LOG=
  return 0
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  kvlsim="$(dirname "$0")/../build/sim/kvlsim"
  port=
  while (($#)); do
    case $1 in
      --kvlsim) kvlsim=${2:?--kvlsim needs a path}; shift 2 ;;
      --port) port=${2:?--port needs a number}; shift 2 ;;
      -h | --help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
      *) echo "usage: scripts/sim.sh [--kvlsim PATH] [--port P]" >&2; exit 2 ;;
    esac
  done
  trap sim_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  sim_start "$kvlsim" $$ "$port" || exit 1
  echo "The simulators run until Ctrl+C."
  wait "$SIM_PID" || true
fi
