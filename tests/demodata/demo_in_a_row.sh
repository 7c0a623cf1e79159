#!/usr/bin/env bash
# Runs `./run.sh demo KIND` for each kind in a row on one program folder, as someone trying
# the kinds one after another would: socket, reader, controller, udp, then socket again
# (or the kinds given). A run passes when, within TURNIKE_DEMO_LIMIT seconds of its start
# (45 by default), a simulator recorded the service opening its turnstile (the pass was
# decided and booked) and the operator log showed a refused card. One line per run gives the
# seconds to the first open and to the first refusal; the exit status is 1 when a run failed.
#
#   tests/demodata/demo_in_a_row.sh [KIND...]
#
# TURNIKE_BUILD_DIR: the build folder (default build/); TURNIKE_DEMO_HOME: the program
# folder (default a new temporary one, removed at the end); TURNIKE_DEMO_PORT_BASE: the demo's
# ports (default 48000, so a demo of your own on 47000 may keep running).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
LIMIT="${TURNIKE_DEMO_LIMIT:-45}"
export TURNIKE_DEMO_PORT_BASE="${TURNIKE_DEMO_PORT_BASE:-48000}"
if [ -n "${TURNIKE_DEMO_HOME:-}" ]; then
  HOME_DIR="$TURNIKE_DEMO_HOME"
else
  HOME_DIR="$(mktemp -d)"
  trap 'rm -rf "$HOME_DIR"' EXIT
fi
mkdir -p "$HOME_DIR"
export TURNIKE_DEMO_HOME="$HOME_DIR"
KINDS=("$@")
[ "${#KINDS[@]}" -gt 0 ] || KINDS=(socket reader controller udp socket)

# What the simulator of each kind records when the service opens its turnstile.
open_record() {
  case "$1" in
    socket) echo '[SETOUT' ;;
    reader) echo 'unlock' ;;
    controller) echo 'open' ;;
    udp) echo '1' ;;
  esac
}
REFUSED='KAPALI|YETERSİZ|YAPAMAZ|TANIMLI DEGIL|İZİN VERİLMEDİ'

# The time (ms since the epoch) of the first record of turnstile 1..4's simulators that
# begins with TEXT, or nothing.
first_open_ms() {
  local text="$1" turnstile line count first=""
  for turnstile in 1 2 3 4; do
    { exec 3<> "/dev/tcp/127.0.0.1/$((TURNIKE_DEMO_PORT_BASE + 100 + turnstile))"; } 2>/dev/null ||
      continue
    echo records >&3
    read -r -t 5 _ count <&3 || count=0
    for ((n = 0; n < count; n++)); do
      read -r -t 5 line <&3 || break
      if [[ "${line#* }" == "$text"* ]] && { [ -z "$first" ] || [ "${line%% *}" -lt "$first" ]; }
      then
        first="${line%% *}"
      fi
    done
    exec 3>&-
  done
  echo "$first"
}

# The time (ms since the epoch) of the first refusal in the operator log LOG, or nothing.
first_refusal_ms() {
  local line
  line="$(grep -m1 -E "$REFUSED" "$1" || true)"
  [ -n "$line" ] && echo "$(($(date -d "${line:0:20}" +%s) * 1000))"
}

# run_kind N KIND: the Nth demo run; prints its line and fails when it did not show both
# outcomes.
run_kind() {
  local kind="$2" log="$HOME_DIR/demo-$1-$2.log" start opened="" refused="" demo
  start="$(date +%s%3N)"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ROOT/run.sh" demo "$kind" > "$log" 2>&1 &
  demo=$!
  while [ "$(($(date +%s%3N) - start))" -lt "$((LIMIT * 1000))" ] && kill -0 "$demo" 2>/dev/null
  do
    sleep 1
    [ -n "$opened" ] || opened="$(first_open_ms "$(open_record "$kind")")"
    [ -n "$refused" ] || refused="$(first_refusal_ms "$log")"
    [ -n "$opened" ] && [ -n "$refused" ] && break
  done
  kill -TERM "$demo" 2>/dev/null || true
  wait "$demo" || true
  local seconds_open="none" seconds_refused="none"
  [ -n "$opened" ] && seconds_open="$(((opened - start) / 1000)) s"
  [ -n "$refused" ] && seconds_refused="$(((refused - start) / 1000)) s"
  echo "$kind: first open after $seconds_open, first refusal after $seconds_refused" \
    "(limit $LIMIT s; log $log)"
  if [ -z "$opened" ] || [ -z "$refused" ] || [ "$((opened - start))" -gt "$((LIMIT * 1000))" ] ||
    [ "$((refused - start))" -gt "$((LIMIT * 1000))" ]; then
    grep -E '^\[|refreshed|Did not|error|refused' "$log" >&2 || true
    return 1
  fi
}

failed=0
for n in "${!KINDS[@]}"; do
  run_kind "$((n + 1))" "${KINDS[$n]}" || failed=1
done
exit "$failed"
