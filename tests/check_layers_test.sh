#!/usr/bin/env bash
# The layer check on small trees of its own: each case must pass or fail as written,
# with the reason it fails named.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# make_tree NAME FILE=INCLUDES...: a tree whose files include the headers listed
# (comma-separated), every header also present.
make_tree() {
    local top="$work/$1"; shift
    mkdir -p "$top/src"
    local entry file includes target
    for entry in "$@"; do
        file=${entry%%=*}
        includes=${entry#*=}
        mkdir -p "$top/src/$(dirname "$file")"
        : >"$top/src/$file"
        IFS=, read -ra targets <<<"$includes"
        for target in "${targets[@]}"; do
            [ -n "$target" ] || continue
            echo "#include \"$target\"" >>"$top/src/$file"
            mkdir -p "$top/src/$(dirname "$target")"
            [ -e "$top/src/$target" ] || : >"$top/src/$target"
        done
    done
    echo "$top"
}

# expect NAME pass|fail [TEXT the failure names] FILE=INCLUDES...
expect() {
    local name=$1 outcome=$2 text=$3; shift 3
    local top output rc
    top=$(make_tree "$name" "$@")
    output=$(bash "$here/check_layers.sh" "$top" 2>&1)
    rc=$?
    if [ "$outcome" = pass ] && [ $rc -ne 0 ]; then
        echo "FAIL $name: the check refused a sound tree: $output"; status=1
    elif [ "$outcome" = fail ] && [ $rc -eq 0 ]; then
        echo "FAIL $name: the check passed a tree it must refuse"; status=1
    elif [ "$outcome" = fail ] && ! grep -qF -- "$text" <<<"$output"; then
        echo "FAIL $name: the refusal does not name '$text': $output"; status=1
    else
        echo "ok   $name"
    fi
}

expect downward pass "" "shell/a.cpp=shell/a.h,summary/b.h" "summary/b.cpp=summary/b.h,base/c.h"
expect chain-in-a-folder pass "" "shell/a.cpp=shell/a.h,shell/b.h" "shell/b.cpp=shell/b.h,shell/c.h"
expect upward fail "not below" "base/c.cpp=base/c.h,shell/a.h"
expect cycle-in-a-folder fail "shell/a shell/b" "shell/a.cpp=shell/a.h,shell/b.h" "shell/b.cpp=shell/b.h,shell/a.h"
expect cycle-through-headers fail "survey/x" "survey/x.h=survey/y.h" "survey/y.cpp=survey/y.h,survey/z.h" \
    "survey/z.h=survey/x.h"
expect core-takes-the-sim fail "sim backend" "input/k.cpp=input/k.h,platform/sim/sim.h"
expect core-takes-the-host fail "host backend" "screen/s.cpp=screen/s.h,platform/host/host.h"
expect host-takes-the-sim fail "sim backend" "platform/host/h.cpp=platform/sim/sim.h"
expect backend-takes-its-own pass "" "platform/host/h.cpp=platform/host/h.h,platform/host/g.h,platform/platform.h"
exit $status
