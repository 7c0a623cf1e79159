#!/usr/bin/env bash
# The project's one entry point on a fresh Debian 12 machine:
#   ./run.sh demo [socket|reader|controller|udp] [turnike options]
#                   builds what the demo runs (the service, the simulators, the demo tools)
#                   and runs the service (main window; without a display, headless) with
#                   five simulated turnstiles of one kind, the fifth unreachable
#   ./run.sh test   builds everything and runs every test but the slow ones (label "slow")
#   ./run.sh slow   builds and runs the slow tests (load tests, the demo kinds in a row)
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

# configure_in FOLDER [cmake options...]
# Optimised, with line tables only (-g1): backtraces keep their functions and lines, and the
# build takes about a quarter less time than with full debug information.
configure_in() {
  local folder="$1" flags="-O2 -g1 -DNDEBUG"
  shift
  # shellcheck disable=SC2046
  cmake -S "$ROOT" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" \
    $(compiler_launcher) "$@"
}

# build FOLDER [cmake options...]
build_in() {
  configure_in "$@"
  cmake --build "$1" -j "$(nproc)"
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

# The demo's steps are announced one line each, so a first build is never a silent wait.
demo_step() {
  echo "[$1/5] ${*:2}"
}

# The demo's program folder: an embedded SQL Server instance in demo-home/Data with the
# facility database OTEL, filled with a small generated facility on first use and set back
# to its generated state at every later start (turnike-demodata --refresh: only the rows the
# generator wrote; rows added since stay), with the settings of KIND. The demo operator DEMO
# gets a new password in DemoPassword.txt each time.
prepare_demo_home() {
  local home="$1" kind="$2" tool="$BUILD/tools/demodata/turnike-demodata" settings=()
  mkdir -p "$home"
  cp "$BUILD"/bin/*.png "$home"/
  [ "$kind" = controller ] && cp "$BUILD"/bin/libplcommpro.so "$home"/
  mapfile -t settings < <(demo_settings "$(demo_connection_type "$kind")")
  if [ ! -f "$home/Data/OTEL.sqlite" ]; then
    demo_step 4 "Database: creating $home/Data/OTEL.sqlite and generating the demo facility"
    printf '[SQL Server Params]\r\nServer Name=embedded:Data\r\n' > "$home/Database.Ini"
    "$BUILD/bin/turnike" --home "$home" --create-database OTEL
    "$tool" --home "$home" --scale small "${settings[@]}" > "$home/demodata.log"
    grep -E '^[0-9]+ reservations' "$home/demodata.log"
  else
    demo_step 4 "Database: refreshing the demo data in $home/Data"
    if ! "$tool" --home "$home" --refresh "${settings[@]}" | grep -v '^Demo operator'; then
      echo "The demo data could not be refreshed (see above). When $home holds the data of" \
        "an older demo, remove $home to start afresh." >&2
      exit 1
    fi
  fi
}

# The demo's loopback ports: turnstile i's device on BASE+i, its control interface on
# BASE+100+i, the SMTP server that receives the alert mails on BASE+25.
DEMO_PORT_BASE="${TURNIKE_DEMO_PORT_BASE:-47000}"
DEMO_PIDS=()
DEMO_KINDS="socket, reader, controller, udp"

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
  for _ in $(seq 100); do
    (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$!" 2>/dev/null || break
    sleep 0.1
  done
  echo "Did not start: $*" >&2
  cat "$log" >&2
  exit 1
}

# One setting of the program TURNIKE, as an argument of turnike-demodata.
demo_setting() {
  printf -- '--setting=%s/%s=%s\n' "$1" "$2" "$3"
}

# Every setting a demo of connection TYPE relies on, whatever kind ran before, one a line:
# the link, the scan interval ("Tarama Suresi sn" means milliseconds for types 1 and 4,
# seconds for 2 and 3), barcode passes for the socket turnstiles, the readers at entries, SPA
# pass control with turnstile 4 the SPA entrance for the access controllers, the mail. The
# version marks of the balance function and the pass procedure are set back to "0", so the
# start installs this type's versions.
demo_settings() {
  local type="$1" i address port spa_entrance version
  local scan=(0 800 60 1 800)
  demo_setting Turnike "Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)" "$type"
  demo_setting Turnike "Tarama Suresi sn" "${scan[$type]}"
  demo_setting Turnike "Ayni Kart Okuma Araligi sn" 2
  demo_setting Turnike "Barkodlu Gecis Devrede" 1
  demo_setting Turnike "SPA Gecis Kontrol Aktif" "$([ "$type" = 3 ] && echo 1 || echo 0)"
  demo_setting Turnike "Gelen Gecsin Aktif" 0
  demo_setting Turnike "Debug Mod Aktif" 0
  for i in 1 2 3 4 5; do
    address=127.0.0.1
    port=$((DEMO_PORT_BASE + i))
    [ "$type" = 4 ] && address="127.0.0.$((i + 1))"
    [ "$type" = 4 ] && [ "$i" = 5 ] && port=70000
    spa_entrance=0
    [ "$type" = 3 ] && [ "$i" = 4 ] && spa_entrance=1
    demo_setting Turnike "$i. Turnike Ip Adresi" "$address"
    demo_setting Turnike "$i. Turnike Port Numarasi" "$port"
    demo_setting Turnike "$i. Turnike Aktif" 1
    demo_setting Turnike "$i. Turnike Tipi Giris:1 Cikis:0" 1
    demo_setting Turnike "$i. Turnike SPA Giris Cikis" "$spa_entrance"
    demo_setting Turnike "$i.Turnike 1.Kapi Tipi (Giris/Cikis)" Giris
  done
  demo_setting Turnike "Sistem Yoneticisi Mail Adresi" "bt@otel.example"
  demo_setting CRMMailServer "Mail Server Host" 127.0.0.1
  demo_setting CRMMailServer "Mail Server Port" "$((DEMO_PORT_BASE + 25))"
  for version in 1 6 8; do
    demo_setting Guncelleme "FN_TURNIKE_KART_BAKIYE $version Olusturuldu" 0
  done
  for version in 1 4 10; do
    demo_setting Guncelleme "SP_TURNIKE_KART_GECIS $version Olusturuldu" 0
  done
}

demo_connection_type() {
  case "$1" in
    reader) echo 1 ;;
    socket) echo 2 ;;
    controller) echo 3 ;;
    udp) echo 4 ;;
  esac
}

# The simulators of KIND for turnstiles 1..4 and a loopback SMTP server for the alert mail,
# where the demo's settings point the service; turnstile 5 points where nothing answers.
start_demo_turnstiles() {
  local home="$1" kind="$2" type i address
  type="$(demo_connection_type "$kind")"
  demo_step 5 "Simulators: four $kind turnstiles, the fifth unreachable, and a mail server"
  mkdir -p "$home/sim"
  start_demo_process "$home/sim/smtp.log" "$((DEMO_PORT_BASE + 25))" \
    /usr/bin/python3 -u -m aiosmtpd -n -l "127.0.0.1:$((DEMO_PORT_BASE + 25))"
  for i in 1 2 3 4; do
    address=127.0.0.1
    [ "$type" = 4 ] && address="127.0.0.$((i + 1))"
    start_demo_process "$home/sim/turnstile$i.log" "$((DEMO_PORT_BASE + 100 + i))" \
      "$BUILD/bin/turnike-sim-$kind" --address "$address" --port "$((DEMO_PORT_BASE + i))" \
      --control-port "$((DEMO_PORT_BASE + 100 + i))"
  done
}

# The cards of DemoCards.txt that suit KIND, one per line with where they go ("spa" for the
# SPA entrance, else "any"): each block's heading names the kinds of turnstile its cards are
# for.
demo_cards() {
  local cards="$1" kind="$2" pattern
  case "$kind" in
    socket) pattern='socket' ;;
    reader) pattern='card readers' ;;
    controller) pattern='access controllers' ;;
    udp) pattern='UDP' ;;
  esac
  awk -v pattern="$pattern" '
    /^[^ ]/ { take = ($0 ~ pattern); lane = ($0 ~ /SPA/) ? "spa" : "any" }
    /^  / && take { print $1, lane }' "$cards"
}

# Sends one command to the simulator of TURNSTILE and answers its reply; fails when the
# simulator does not take the connection (it has ended).
demo_command() {
  local turnstile="$1" command="$2" answer=""
  { exec 3<> "/dev/tcp/127.0.0.1/$((DEMO_PORT_BASE + 100 + turnstile))"; } 2> /dev/null || return 1
  echo "$command" >&3
  read -r -t 5 answer <&3 || true
  exec 3>&-
  echo "$answer"
}

# stop_demo SERVICE MESSAGE: ends the demo from the card presenter, leaving MESSAGE and
# DEMO_STOPPED, which tells run_demo that the stop was no one's request.
stop_demo() {
  echo "$2 The demo stops." >&2
  : > "$DEMO_STOPPED"
  kill -TERM "$1" 2>/dev/null
  exit 1
}

# Presents the suitable example cards at turnstiles 1..4 in turn (for the access
# controllers, SPA cards at turnstile 4, the SPA entrance, and the others at 1..3), one every
# DEMO_CARD_SECONDS, over and over, so decisions scroll in the operator log. A simulator that
# has ended or refuses a command stops the demo (SERVICE is the service's process) with its
# message; a card the simulator cannot hand over while the service's link is down is skipped.
present_demo_cards() {
  local home="$1" kind="$2" service="$3" card lane command answer turnstile next=1 lanes=4
  local cards=()
  mapfile -t cards < <(demo_cards "$home/DemoCards.txt" "$kind")
  [ "${#cards[@]}" -gt 0 ] || return 0
  [ "$kind" = controller ] && lanes=3
  sleep "$DEMO_CARD_SECONDS"
  while true; do
    for entry in "${cards[@]}"; do
      read -r card lane <<< "$entry"
      case "$kind" in
        socket | reader) command="card $card" ;;
        controller) command="swipe $card 1" ;;
        udp) command="card 1 $card" ;;
      esac
      if [ "$lane" = spa ] && [ "$kind" = controller ]; then
        turnstile=4
      else
        turnstile=$next
        next=$((next % lanes + 1))
      fi
      answer="$(demo_command "$turnstile" "$command")" ||
        stop_demo "$service" \
          "Turnstile $turnstile's simulator has ended (see $home/sim/turnstile$turnstile.log)."
      case "$answer" in
        error*"not connected"* | error*"no link"* | error*silent*) ;;
        error*)
          stop_demo "$service" \
            "Turnstile $turnstile's simulator refused \"$command\": ${answer#error }."
          ;;
      esac
      sleep "$DEMO_CARD_SECONDS"
    done
  done
}
DEMO_CARD_SECONDS="${TURNIKE_DEMO_CARD_SECONDS:-3}"

# Where the demo shows what it does, once the service runs.
print_demo_guide() {
  local home="$1" headless="$2"
  echo "The demo runs; Ctrl+C stops it. Where to look:"
  if [ "$headless" = 1 ]; then
    echo "  operator log:  below, on standard output (no display: the service runs headless);"
  else
    echo "  operator log:  the main window's tab \"Bilgi Akışı\";"
  fi
  echo "                 also the hourly files in $home/Actions"
  echo "  alert mail:    $home/sim/smtp.log (turnstile 5 cannot be reached)"
  echo "  control ports: 127.0.0.1:$((DEMO_PORT_BASE + 101)) to $((DEMO_PORT_BASE + 104))" \
    "(turnstiles 1 to 4; tools/sim/README.md), logs in $home/sim"
  echo "  cards:         $home/DemoCards.txt, one presented every $DEMO_CARD_SECONDS s"
}

# run_demo [KIND] [turnike options...]
run_demo() {
  local home="${TURNIKE_DEMO_HOME:-$BUILD/demo-home}" kind=socket headless=0 service
  local status=0
  if [ "$#" -gt 0 ] && [[ "$1" != -* ]]; then
    kind="$1"
    shift
  fi
  if [ -z "$(demo_connection_type "$kind")" ]; then
    echo "Unknown demo kind \"$kind\"; the kinds are $DEMO_KINDS." >&2
    exit 2
  fi
  build_demo "$kind"
  prepare_demo_home "$home" "$kind"
  trap stop_demo_processes EXIT
  start_demo_turnstiles "$home" "$kind"
  DEMO_STOPPED="$home/sim/demo-stopped"
  rm -f "$DEMO_STOPPED"
  local program=("$BUILD/bin/turnike" --home "$home" --user DEMO
    --password-file "$home/DemoPassword.txt")
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if [[ " $* " == *" --screenshot"[\ =]* ]]; then
      export QT_QPA_PLATFORM=offscreen
    else
      headless=1
      program+=(--headless)
    fi
  fi
  "${program[@]}" "$@" &
  service=$!
  trap 'kill -TERM "$service" 2>/dev/null' INT TERM
  print_demo_guide "$home" "$headless"
  present_demo_cards "$home" "$kind" "$service" &
  DEMO_PIDS+=("$!")
  wait "$service" || status=$?
  # A stop by Ctrl+C interrupts the wait; the service is then still ending.
  while kill -0 "$service" 2>/dev/null; do
    wait "$service" || status=$?
  done
  [ ! -f "$DEMO_STOPPED" ] || exit 1
  return "$status"
}

# The demo of KIND builds only the target that gathers what it runs (demo-KIND,
# tools/CMakeLists.txt), in the same folder and configuration as the tests, which later
# reuse it.
build_demo() {
  demo_step 1 "Packages: checking the ${#PACKAGES[@]} Debian packages"
  install_missing_packages
  demo_step 2 "Configure: CMake with Ninja into $BUILD"
  configure_in "$BUILD" > /dev/null
  demo_step 3 "Build: the service, the $1 simulator and the demo data tool only (a first" \
    "build takes about $DEMO_FIRST_BUILD_MINUTES minutes on 2 cores)"
  cmake --build "$BUILD" -j "$(nproc)" --target "demo-$1"
}
DEMO_FIRST_BUILD_MINUTES=4

case "${1:-}" in
  demo) shift; run_demo "$@" ;;
  test) install_missing_packages; build; run_tests ;;
  slow) install_missing_packages; build; run_tests_in "$BUILD" -L slow ;;
  check) install_missing_packages; check ;;
  *) echo "usage: $0 demo [socket|reader|controller|udp] [turnike options] | $0 test | $0 slow | $0 check" >&2
     exit 2 ;;
esac
