#!/usr/bin/env bash
# The body of `make bench`: generates the workloads once, then times the
# built tool against the floor.
#
#   bench/run.sh BUILD_DIR [--check] [ROUNDS]
#
# Workloads go to BUILD_DIR/bench-data/{many,huge} and are reused while their
# stamp matches what the generator would write now.
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR [--check] [ROUNDS]}
shift
generate=$build/bench/bench-generate
data=$build/bench-data

# A debug build would measure the compiler's settings, not the code.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
case $build_type in
    Release | RelWithDebInfo) ;;
    *) echo "run.sh: warning: CMAKE_BUILD_TYPE is '${build_type}', not Release; figures will mislead" >&2 ;;
esac

stamp=$("$generate" --stamp)
for workload in many huge; do
    if [[ -f $data/$workload.stamp && $(<"$data/$workload.stamp") == "$stamp" ]]; then
        continue
    fi
    echo "run.sh: generating the $workload workload" >&2
    rm -rf "${data:?}/$workload" "$data/$workload.stamp"
    mkdir -p "$data/$workload"
    "$generate" "$workload" "$data/$workload"
    # Written last, so an interrupted generation is redone next time.
    echo "$stamp" >"$data/$workload.stamp"
done

# bench-runner wants its flags first and the round count last.
flags=()
rounds=()
for arg in "$@"; do
    case $arg in
        --check) flags+=(--check) ;;
        *) rounds=("$arg") ;;
    esac
done

exec "$build/bench/bench-runner" "${flags[@]}" "$build/hotkey-lister" "$build/bench/bench-floor" "$data/many" "$data/huge" "${rounds[@]}"
