# Shared by scripts/run and scripts/test: install what a fresh Debian 12 machine lacks,
# then configure and build. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TALVO_BUILD_DIR:-$ROOT/build}"

# Debian packages the build, the program and the tests need.
TALVO_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache clang-format libfontconfig-dev
  qt6-base-dev qt6-svg-dev qt6-httpserver-dev qt6-image-formats-plugins qcoro-qt6-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libssh-dev libqrencode-dev nlohmann-json3-dev libssl-dev libexpected-dev
  libglib2.0-dev libglib2.0-bin gsettings-desktop-schemas
  libgtest-dev libgmock-dev libbenchmark-dev
  openssh-server osslsigncode openssl
  xvfb xauth x11-utils libx11-dev libxdamage-dev imagemagick
  # The end-to-end walks: a private desktop bus with the accessibility bus, and real input.
  dbus-daemon at-spi2-core libxtst-dev
  # The Wayland start: Debian's weston, headless, stands in for a Wayland desktop.
  weston qt6-wayland
  g++-mingw-w64-x86-64 wine wine64
  dpkg-dev file fakeroot
  libcap-dev libcap2-bin
  # The VPN-mode tests on the real cores make network namespaces of their own.
  iproute2
  # The full-disk tests check with strace that no file is put in place after a failed write.
  strace
  # The search benchmark compares our matcher with the standard one side by side.
  python3 python3-fuzzywuzzy python3-levenshtein
  # The cores benchmark downloads through the proxies with curl.
  curl
)

install_packages() {
  local missing=()
  for p in "${TALVO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # The flag pictures come from npm; the machine image ships Node.js with npm.
  if ! command -v npm >/dev/null; then
    DEBIAN_FRONTEND=noninteractive ${sudo:-} apt-get install -y -q nodejs npm
  fi
}

# The flag set and the two font files come from the npm packages pinned in assets/package-lock.json.
# They go into the build folder (the build reads them from there) and are fetched only when that
# copy is missing or the lock file changed, so a build with the packages in place needs no network.
install_asset_packages() {
  local dir="$BUILD_DIR/npm"
  # The stamp is written only after a complete install, so a broken fetch is retried next time.
  if cmp -s "$ROOT/assets/package-lock.json" "$dir/installed.lock"; then
    return 0
  fi
  echo "Fetching the asset packages into $dir"
  mkdir -p "$dir"
  rm -f "$dir/installed.lock"
  cp "$ROOT/assets/package.json" "$ROOT/assets/package-lock.json" "$dir/"
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$ROOT/assets/package-lock.json" "$dir/installed.lock"
}

configure_and_build() {
  install_asset_packages
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${TALVO_BUILD_TYPE:-RelWithDebInfo}" \
      -DTALVO_WARNINGS_AS_ERRORS=ON "${launcher[@]}" "$@"
  elif ! grep -q '^TALVO_WARNINGS_AS_ERRORS:BOOL=ON$' "$BUILD_DIR/CMakeCache.txt"; then
    # A folder configured before the option existed: our builds keep warnings as errors.
    cmake -S "$ROOT" -B "$BUILD_DIR" -DTALVO_WARNINGS_AS_ERRORS=ON
  fi
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
