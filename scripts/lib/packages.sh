# Debian packages the project needs, and a helper that installs the missing ones.
# Sourced by scripts/test, scripts/run, scripts/build-windows and scripts/bench.

build_packages=(
  build-essential cmake pkg-config git
  libgtest-dev
  libx11-dev libxext-dev libxrandr-dev libxft-dev libfontconfig-dev libxss-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libdbus-1-dev
  fonts-dejavu-core
  libwayland-dev libwayland-bin wayland-protocols libwayland-egl1 libxkbcommon-dev libcairo2-dev libharfbuzz-dev
  libdecor-0-dev libdecor-0-plugin-1-cairo
)
test_packages=(
  libxtst-dev libxres-dev libxdamage-dev libxrender-dev zlib1g-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy xauth
  openbox xdotool wmctrl x11-utils x11-xserver-utils x11-xkb-utils
  dbus-daemon xscreensaver
  xfwm4 i3-wm metacity mutter twm enlightenment
  weston xwayland
  sway grim wtype jq
  kwin-wayland kwin-style-breeze cage
  valgrind
)

fuzz_packages=(clang libclang-rt-14-dev)

# The Windows build (scripts/build-windows) and its tests under Wine (64-bit only:
# the 32-bit build is compiled, not run).
windows_build_packages=(cmake g++-mingw-w64-x86-64 g++-mingw-w64-i686)
# The conformance suite's Windows build also needs MinGW-w64's POSIX thread model
# (GoogleTest's std::mutex) and GoogleTest's sources.
windows_test_packages=(wine wine64 g++-mingw-w64-x86-64-posix googletest xvfb xdotool)

# ensure_packages PACKAGE...: installs what is missing when run as root; otherwise
# prints the one command that would, and fails.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}
