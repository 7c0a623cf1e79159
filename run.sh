#!/usr/bin/env bash
# The project's one entry point on a fresh Debian 12 machine:
#   ./run.sh demo   builds and runs the service (main window; without a display, headless)
#   ./run.sh test   builds and runs every test
#   ./run.sh check  what CI runs: the format check, the build with warnings as errors and every
#                   test, then a sanitizer build (ASan + UBSan) running the unit and
#                   integration tests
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
  run_tests_in "$BUILD"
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
  cp "$BUILD"/bin/*.png "$home"/
  if [ ! -f "$home/Data/OTEL.sqlite" ]; then
    printf '[SQL Server Params]\r\nServer Name=embedded:Data\r\n' > "$home/Database.Ini"
    "$BUILD/bin/turnike" --home "$home" --create-database OTEL
    "$BUILD/tools/demodata/turnike-demodata" --home "$home" --scale small
  elif [ ! -f "$home/DemoPassword.txt" ]; then
    "$BUILD/tools/demodata/turnike-demodata" --home "$home" --operator-only
  fi
}

run_demo() {
  local home="$BUILD/demo-home"
  prepare_demo_home "$home"
  local sign_in=(--user DEMO --password-file "$home/DemoPassword.txt")
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: running headless (Ctrl+C stops)."
    exec "$BUILD/bin/turnike" --home "$home" --headless "${sign_in[@]}"
  fi
  exec "$BUILD/bin/turnike" --home "$home" "${sign_in[@]}"
}

case "${1:-}" in
  demo) install_missing_packages; build; run_demo ;;
  test) install_missing_packages; build; run_tests ;;
  check) install_missing_packages; check ;;
  *) echo "usage: $0 demo|test|check" >&2; exit 2 ;;
esac
