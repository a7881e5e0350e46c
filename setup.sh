# Shared by ./run and ./test: installs the Debian packages a build needs.
# Usage: . ./setup.sh; need_build_tools; need_test_tools
# Where the tools and libraries are already there (any distribution), nothing is
# installed; otherwise Debian's packages are, as root, and without apt-get each missing
# command and pkg-config module is named and the call fails.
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
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev libblkid-dev)
# clang with its runtimes (libFuzzer, the sanitizers) builds the fuzz targets.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The monitoring engines the outputs are tested against (promtool comes with prometheus);
# strace stops a writer at its rename.
TEST_PACKAGES=(libgtest-dev libvterm-dev tmux ncurses-bin e2fsprogs util-linux mount libfuse3-dev fuse3
  prometheus prometheus-node-exporter strace "${FUZZ_PACKAGES[@]}")

# Whether every command and every pkg-config module named is present.
have_all() {
  local item
  for item in "$@"; do
    case "$item" in
      pc:*) pkg-config --exists "${item#pc:}" 2>/dev/null || return 1 ;;
      *) command -v "$item" >/dev/null 2>&1 || return 1 ;;
    esac
  done
}
BUILD_TOOLS=(cmake ninja g++ pkg-config pc:mount pc:blkid pc:ncursesw)
TEST_TOOLS=(pc:gtest pc:vterm tmux tic mkfs.ext4 unshare mount losetup pc:fuse3 fusermount3
  promtool prometheus prometheus-node-exporter strace)
# Names on standard error each command and pkg-config module that is missing.
name_missing() {
  local item
  for item in "$@"; do
    case "$item" in
      pc:*) pkg-config --exists "${item#pc:}" 2>/dev/null || echo "Missing pkg-config module: ${item#pc:}" >&2 ;;
      *) command -v "$item" >/dev/null 2>&1 || echo "Missing command: $item" >&2 ;;
    esac
  done
}
# Whether Debian's package tools are there to install what is missing.
have_apt() { command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1; }
# What is missing is installed on Debian; elsewhere it is named and the caller fails.
need_tools() {
  local packages=("${@:2}") tools
  IFS=' ' read -r -a tools <<< "$1"
  have_all "${tools[@]}" && return 0
  if ! have_apt; then
    name_missing "${tools[@]}"
    echo "Install these with your system's package manager, then run again." >&2
    return 1
  fi
  need_packages "${packages[@]}"
}
need_build_tools() {
  need_tools "${BUILD_TOOLS[*]}" "${BUILD_PACKAGES[@]}"
}
# Whether clang++ links a libFuzzer target under the sanitizers.
have_fuzz_tools() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d) || return 1
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    > "$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local ok=$?
  rm -rf "$probe"
  return $ok
}
need_test_tools() {
  need_tools "${BUILD_TOOLS[*]} ${TEST_TOOLS[*]}" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || return 1
  # Fuzzing is optional: on Debian its packages come in as well, elsewhere ./test
  # runs without it when clang or libFuzzer is missing.
  if ! have_fuzz_tools && command -v apt-get >/dev/null 2>&1; then
    need_packages "${FUZZ_PACKAGES[@]}" || true
  fi
}
