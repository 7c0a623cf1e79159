#!/usr/bin/env bash
# The project's one entry point on a fresh Debian 12 machine:
#   ./run.sh demo   builds and runs the service (main window; without a display, headless)
#   ./run.sh test   builds and runs every test
# Missing Debian packages are installed first (apt-get, as root or through sudo).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${TURNIKE_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake ninja-build g++ pkg-config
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

build() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD" -j "$(nproc)"
}

run_tests() {
  cd "$BUILD"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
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
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac
