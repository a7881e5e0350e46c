#!/usr/bin/env bash
# Fails when a source file includes a module of a higher layer, or a module of its
# own layer other than itself: every include points down. Fails too when a file
# outside a platform backend includes one (platform/host, platform/sim: they are
# chosen when linking), and when units (a header with its source file) include each
# other in a cycle, inside a folder or across folders.
#   0 platform  1 base  2 screen  3 input  4 windows  5 survey, help  6 summary, report  7 shell
set -u
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
declare -A rank=([platform]=0 [base]=1 [screen]=2 [input]=3 [windows]=4 [survey]=5 [help]=5
                 [summary]=6 [report]=6 [shell]=7)
status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
    rel=${file#"$top"/src/}
    module=${rel%%/*}
    [ "$module" = "$rel" ] && continue   # the entry point may include anything
    if [ -z "${rank[$module]+x}" ]; then
        echo "$rel: module '$module' has no layer" >&2
        status=1
        continue
    fi
    unit=${rel%.*}
    echo "$unit $unit" >>"$edges"
    while IFS= read -r target; do
        # A unit uses another when its header or source includes the other's header.
        if [ -f "$top/src/$target" ] && [ "${target%.*}" != "$unit" ]; then
            echo "$unit ${target%.*}" >>"$edges"
        fi
        case $rel in platform/host/*) backend=host ;; platform/sim/*) backend=sim ;; *) backend= ;; esac
        case $target in
        platform/host/* | platform/sim/*)
            to_backend=${target#platform/}
            to_backend=${to_backend%%/*}
            if [ "$to_backend" != "$backend" ] && [ "$module" != "$rel" ]; then
                echo "$rel: includes \"$target\" of the $to_backend backend, which is chosen when linking" >&2
                status=1
            fi
            ;;
        esac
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
# tsort names the units of every cycle it meets (and goes on past it).
cycles=$(tsort "$edges" 2>&1 >/dev/null)
if [ -n "$cycles" ]; then
    echo "units include each other in a cycle:" >&2
    # One line a cycle: its units in the order they include each other.
    printf '%s\n' "$cycles" | awk '/contains a loop/ { if (line != "") print line; line = " " ; next }
                                    { sub(/^tsort: /, ""); line = line " " $0 }
                                    END { if (line != "") print line }' >&2
    status=1
fi
[ $status -eq 0 ] && echo "layers: every include points down, and no units include each other in a cycle"
exit $status
