# Shared by ./run and ./test: installs the Debian packages a build needs.
# Usage: . ./setup.sh; need_packages PACKAGE...
need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2 || true
    apt-get install -y -qq "${missing[@]}" >&2 || { echo "apt-get failed for: ${missing[*]}" >&2; return 1; }
  else
    echo "Missing packages (install them as root): ${missing[*]}" >&2
    return 1
  fi
}
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev libmount-dev libblkid-dev)
TEST_PACKAGES=(libgtest-dev libvterm-dev tmux ncurses-bin e2fsprogs util-linux mount libfuse3-dev fuse3)
