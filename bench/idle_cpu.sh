#!/usr/bin/env bash
# Idle cost of the summary screen: runs voltally in a detached tmux session for a
# number of seconds (default 30) and reports the CPU time it used, as the scheduler
# counts it in nanoseconds (/proc/PID/schedstat), so that the resolution of the figure
# is far below the figure; the clock-tick count of /proc/PID/stat beside it.
# Usage: bench/idle_cpu.sh [BINARY] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/build-run/voltally}
seconds=${2:-30}
socket=voltally-bench-$$
drive=$(mktemp -d)
socket_path=
# tmux leaves its socket file behind when the server is killed.
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$drive" ${socket_path:+"$socket_path"}' EXIT
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "VOLTALLY_DRIVES='C=$drive' TERM=tmux-256color LANG=C.UTF-8 exec '$binary'"
socket_path=$(tmux -L "$socket" display-message -p '#{socket_path}')
sleep 2
pid=$(tmux -L "$socket" list-panes -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
cpu_ns() { awk '{print $1}' "/proc/$pid/schedstat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
before_ns=$(cpu_ns)
start_ns=$(date +%s%N)
sleep "$seconds"
after=$(ticks)
after_ns=$(cpu_ns)
end_ns=$(date +%s%N)
awk -v t=$((after - before)) -v hz="$hz" -v ns=$((after_ns - before_ns)) -v wall=$((end_ns - start_ns)) \
  'BEGIN { printf "idle %.1f s: %d ns CPU (%d ticks), %.5f %% of a core (resolution %.1g %%)\n",
           wall / 1e9, ns, t, 100 * ns / wall, 100 / wall }'
