#!/usr/bin/env bash
# The project's one entry point on a fresh Debian 12 machine:
#   ./run.sh demo [socket|reader|controller|udp] [turnike options]
#                   builds and runs the service (main window; without a display, headless)
#                   with five simulated turnstiles of one kind, the fifth unreachable
#   ./run.sh test   builds and runs every test but the slow ones (label "slow")
#   ./run.sh slow   builds and runs the slow tests (load tests of a minute or more)
#   ./run.sh check  what CI runs: the format check, the build with warnings as errors and every
#                   test but the slow ones, then a sanitizer build (ASan + UBSan) running the
#                   unit and integration tests
# Missing Debian packages are installed first (apt-get, as root or through sudo).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${TURNIKE_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache clang-format
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libsqlite3-dev unixodbc-dev tdsodbc libsqliteodbc
  libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-aiosmtpd
  libxlsxwriter-dev python3-openpyxl
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
}

# ccache serves every build folder and clone alike: paths are taken relative to the checkout.
compiler_launcher() {
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}

# build FOLDER [cmake options...]
build_in() {
  local folder="$1"
  shift
  # shellcheck disable=SC2046
  cmake -S "$ROOT" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(compiler_launcher) "$@"
  cmake --build "$folder" -j "$(nproc)"
}

build() {
  build_in "$BUILD" "$@"
}

# run_tests_in FOLDER [ctest options...]
run_tests_in() {
  (cd "$1" && shift && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@")
}

run_tests() {
  run_tests_in "$BUILD" -LE slow
}

check_format() {
  local files
  mapfile -t files < <(cd "$ROOT" && find src tools tests bench fuzz -name '*.cpp' -o -name '*.h')
  (cd "$ROOT" && clang-format --dry-run --Werror "${files[@]}")
  echo "Formatting: ${#files[@]} files as .clang-format says."
}

check() {
  check_format
  build -DTURNIKE_WERROR=ON
  run_tests
  local sanitized="${BUILD}-sanitize"
  build_in "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DTURNIKE_SANITIZE=ON -DTURNIKE_BENCH=OFF \
    -DTURNIKE_WERROR=ON
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests_in "$sanitized" -L 'unit|integration'
}

# The demo's program folder: an embedded SQL Server instance in demo-home/Data with the
# facility database OTEL, filled with a small generated facility on first use, and the demo
# operator DEMO whose password the demo data writes to DemoPassword.txt.
prepare_demo_home() {
  local home="$1"
  mkdir -p "$home"
  cp "$BUILD"/bin/*.png "$BUILD"/bin/libplcommpro.so "$home"/
  if [ ! -f "$home/Data/OTEL.sqlite" ]; then
    printf '[SQL Server Params]\r\nServer Name=embedded:Data\r\n' > "$home/Database.Ini"
    "$BUILD/bin/turnike" --home "$home" --create-database OTEL
    "$BUILD/tools/demodata/turnike-demodata" --home "$home" --scale small
  elif [ ! -f "$home/DemoPassword.txt" ]; then
    "$BUILD/tools/demodata/turnike-demodata" --home "$home" --operator-only
  fi
}

# The demo's loopback ports: turnstile i's device on BASE+i, its control interface on
# BASE+100+i, the SMTP server that receives the alert mails on BASE+25.
DEMO_PORT_BASE="${TURNIKE_DEMO_PORT_BASE:-47000}"
DEMO_PIDS=()

stop_demo_processes() {
  local pid
  for pid in "${DEMO_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${DEMO_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}

# Starts one background process whose output goes to LOG, and waits until it listens on
# the loopback PORT. Its own session keeps Ctrl+C from reaching it before the service ends.
start_demo_process() {
  local log="$1" port="$2"
  shift 2
  setsid "$@" > "$log" 2>&1 &
  DEMO_PIDS+=("$!")
  for _ in $(seq 50); do
    (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "Did not start: $* (see $log)" >&2
  return 1
}

# One setting of the program TURNIKE in the demo database's parameter table.
demo_setting() {
  local home="$1" section="$2" key="$3" value="$4"
  "$BUILD/tools/sqlcmd/turnike-sqlcmd" -S "embedded:$home/Data" -d OTEL -Q \
    "DELETE FROM CONFIG WHERE PROGNAME='TURNIKE' AND SECTIONSTR=N'$section' AND KEYNAME=N'$key'
     INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR)
     VALUES ('TURNIKE',N'$section',N'$key',N'$value')" > /dev/null
}

# The simulators of KIND for turnstiles 1..4, a loopback SMTP server for the alert mail,
# and the settings that point the service at them; turnstile 5 points where nothing
# answers.
start_demo_turnstiles() {
  local home="$1" kind="$2" type simulator i address port
  case "$kind" in
    reader) type=1 simulator=turnike-sim-reader ;;
    socket) type=2 simulator=turnike-sim-socket ;;
    controller) type=3 simulator=turnike-sim-controller ;;
    udp) type=4 simulator=turnike-sim-udp ;;
    *) echo "demo kinds: socket, reader, controller, udp" >&2; exit 2 ;;
  esac
  mkdir -p "$home/sim"
  start_demo_process "$home/sim/smtp.log" "$((DEMO_PORT_BASE + 25))" \
    /usr/bin/python3 -u -m aiosmtpd -n -l "127.0.0.1:$((DEMO_PORT_BASE + 25))"
  for i in 1 2 3 4 5; do
    address=127.0.0.1
    port=$((DEMO_PORT_BASE + i))
    [ "$type" = 4 ] && address="127.0.0.$((i + 1))"
    if [ "$i" -lt 5 ]; then
      start_demo_process "$home/sim/turnstile$i.log" "$((DEMO_PORT_BASE + 100 + i))" \
        "$BUILD/bin/$simulator" \
        --address "$address" --port "$port" --control-port "$((DEMO_PORT_BASE + 100 + i))"
      echo "Turnstile $i: $simulator on $address:$port, control port $((DEMO_PORT_BASE + 100 + i))"
    else
      [ "$type" = 4 ] && port=70000
      echo "Turnstile $i: unreachable ($address:$port)"
    fi
    demo_setting "$home" Turnike "$i. Turnike Ip Adresi" "$address"
    demo_setting "$home" Turnike "$i. Turnike Port Numarasi" "$port"
    demo_setting "$home" Turnike "$i. Turnike Aktif" 1
  done
  demo_setting "$home" Turnike "Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)" "$type"
  demo_setting "$home" Turnike "Ayni Kart Okuma Araligi sn" 2
  demo_setting "$home" Turnike "Sistem Yoneticisi Mail Adresi" "bt@otel.example"
  demo_setting "$home" CRMMailServer "Mail Server Host" 127.0.0.1
  demo_setting "$home" CRMMailServer "Mail Server Port" "$((DEMO_PORT_BASE + 25))"
  echo "Alert mails: printed in $home/sim/smtp.log"
}

# The cards of DemoCards.txt that suit KIND, one per line: each block's heading names the
# kinds of turnstile its cards are for.
demo_cards() {
  local cards="$1" kind="$2" pattern
  case "$kind" in
    socket) pattern='socket' ;;
    reader) pattern='card readers|SPA' ;;
    controller) pattern='access controllers|SPA' ;;
    udp) pattern='UDP' ;;
  esac
  awk -v pattern="$pattern" '/^[^ ]/ { take = ($0 ~ pattern) } /^  / && take { print $1 }' \
    "$cards"
}

# One command to the simulator whose control interface listens on PORT.
send_demo_command() {
  local port="$1" command="$2" answer
  exec 3<> "/dev/tcp/127.0.0.1/$port" || return 0
  echo "$command" >&3
  read -r -t 2 answer <&3 || true
  exec 3>&-
}

# Presents the suitable example cards at turnstiles 1..4 in turn, one every
# DEMO_CARD_SECONDS, over and over, so decisions scroll in the operator log.
present_demo_cards() {
  local home="$1" kind="$2" card command turnstile=1 cards
  mapfile -t cards < <(demo_cards "$home/DemoCards.txt" "$kind")
  [ "${#cards[@]}" -gt 0 ] || return 0
  sleep "$DEMO_CARD_SECONDS"
  while true; do
    for card in "${cards[@]}"; do
      case "$kind" in
        socket) command="card $card" ;;
        reader) [[ "$card" =~ ^[0-9]+$ ]] || continue; command="card $card" ;;
        controller) command="swipe $card 1" ;;
        udp) command="card 1 $card" ;;
      esac
      send_demo_command "$((DEMO_PORT_BASE + 100 + turnstile))" "$command"
      turnstile=$((turnstile % 4 + 1))
      sleep "$DEMO_CARD_SECONDS"
    done
  done
}
DEMO_CARD_SECONDS="${TURNIKE_DEMO_CARD_SECONDS:-3}"

run_demo() {
  local home="$BUILD/demo-home" kind="${1:-socket}"
  [ "$#" -gt 0 ] && shift
  prepare_demo_home "$home"
  local sign_in=(--user DEMO --password-file "$home/DemoPassword.txt")
  trap stop_demo_processes EXIT
  start_demo_turnstiles "$home" "$kind"
  present_demo_cards "$home" "$kind" &
  DEMO_PIDS+=("$!")
  echo "The cards of $home/DemoCards.txt are presented every $DEMO_CARD_SECONDS s."
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: running headless (Ctrl+C stops)."
    "$BUILD/bin/turnike" --home "$home" --headless "${sign_in[@]}" "$@" || true
  else
    "$BUILD/bin/turnike" --home "$home" "${sign_in[@]}" "$@" || true
  fi
}

case "${1:-}" in
  demo) shift; install_missing_packages; build; run_demo "$@" ;;
  test) install_missing_packages; build; run_tests ;;
  slow) install_missing_packages; build; run_tests_in "$BUILD" -L slow ;;
  check) install_missing_packages; check ;;
  *) echo "usage: $0 demo [socket|reader|controller|udp] [turnike options] | $0 test | $0 slow | $0 check" >&2
     exit 2 ;;
esac
