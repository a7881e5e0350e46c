#!/usr/bin/env bash
# Idle cost of the summary screen: runs voltally in a detached tmux session for a
# number of seconds (default 30) and reports the CPU time it used.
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
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
used=$((after - before))
awk -v t="$used" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle %d s: %d ticks (%.3f s CPU), %.3f %% of a core (resolution %.3f %%)\n",
           s, t, t / hz, 100 * t / hz / s, 100 / hz / s }'
