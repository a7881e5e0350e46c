#!/usr/bin/env bash
# Fails when a source file includes a module of a higher layer, or a module of its
# own layer other than itself: every include points down.
#   0 platform  1 base  2 screen  3 input  4 windows  5 survey, help  6 summary, report  7 shell
set -u
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
declare -A rank=([platform]=0 [base]=1 [screen]=2 [input]=3 [windows]=4 [survey]=5 [help]=5
                 [summary]=6 [report]=6 [shell]=7)
status=0
while IFS= read -r file; do
    rel=${file#"$top"/src/}
    module=${rel%%/*}
    [ "$module" = "$rel" ] && continue   # the entry point may include anything
    if [ -z "${rank[$module]+x}" ]; then
        echo "$rel: module '$module' has no layer" >&2
        status=1
        continue
    fi
    while IFS= read -r target; do
        to=${target%%/*}
        [ "$to" = "$module" ] && continue
        if [ -z "${rank[$to]+x}" ]; then
            echo "$rel: includes \"$target\" of unknown module '$to'" >&2
            status=1
        elif [ "${rank[$to]}" -ge "${rank[$module]}" ]; then
            echo "$rel: includes \"$target\", which is not below '$module'" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$top/src" -name '*.cpp' -o -name '*.h' | sort)
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
