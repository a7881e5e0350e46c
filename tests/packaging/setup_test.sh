#!/usr/bin/env bash
# setup.sh on a system without apt-get: each missing command and pkg-config module is
# named, nothing present is, and the call fails; with everything present it succeeds.
# Runs with a PATH of stand-ins only, so that the machine's own tools do not count.
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

stand_in() { printf '#!%s\nexit 0\n' "$(command -v bash)" > "$bin/$1"; chmod +x "$bin/$1"; }
# pkg-config that knows the modules listed in $bin/modules.
cat > "$bin/pkg-config" <<PKG
#!$(command -v bash)
[ "\$1" = --exists ] && grep -qx "\$2" "$bin/modules"
PKG
chmod +x "$bin/pkg-config"
for tool in cat grep mktemp rm; do ln -s "$(command -v "$tool")" "$bin/$tool"; done

run_setup() {  # $1: the function; prints its standard error, returns its status
  PATH="$bin" "$(command -v bash)" -c ". '$here/setup.sh'; $1" 2>&1 >/dev/null
}

# The build: cmake there, ninja and g++ not; the mount module there, blkid and ncursesw not.
stand_in cmake
echo mount > "$bin/modules"
out=$(run_setup need_build_tools); status=$?
[ "$status" -eq 1 ] || fail "need_build_tools ended with $status, not 1"
for word in "Missing command: ninja" "Missing command: g++" "Missing pkg-config module: blkid" \
            "Missing pkg-config module: ncursesw"; do
  grep -qF "$word" <<< "$out" || fail "not named: $word"
done
for word in "command: cmake" "command: pkg-config" "module: mount" "apt-get" "Installing"; do
  grep -qF "$word" <<< "$out" && fail "named though not missing or not called for: $word"
done

# The tests name their own tools too.
out=$(run_setup need_test_tools); status=$?
[ "$status" -eq 1 ] || fail "need_test_tools ended with $status, not 1"
for word in "Missing command: tmux" "Missing pkg-config module: gtest" "Missing command: ninja"; do
  grep -qF "$word" <<< "$out" || fail "not named: $word"
done

# Everything the build needs is there: nothing is named and the call succeeds.
stand_in ninja
stand_in g++
printf 'mount\nblkid\nncursesw\n' > "$bin/modules"
out=$(run_setup need_build_tools); status=$?
[ "$status" -eq 0 ] || fail "need_build_tools ended with $status with everything present"
[ -z "$out" ] || fail "with everything present it said: $out"

[ "$failures" -eq 0 ] && echo "setup.sh without apt-get: all checks passed"
exit $((failures > 0))
