#!/usr/bin/env bash
# The body of `make bench`: generates the workloads once, then times the
# built tool against the floor.
#
#   bench/run.sh BUILD_DIR [--check] [--static TOOL] [ROUNDS]
#       2,000 files (written afresh, run again with their reports in place,
#       and with stale reports to replace) and one 210 MB file, beside the
#       floor for the whole job (parsing and writing the lists), the floor
#       through the tool's own input and the limits (memchr, a SIMD parser
#       if built); instructions under cachegrind; the tool's system calls
#       per list under strace; then the startup of the tool, and of TOOL (a
#       static build) when given, beside true(1)
#   bench/run.sh BUILD_DIR --scale [ROUNDS]    200, 2,000 and 20,000 files;
#                                              one file of 20 MB, 200 MB, 1 GB
#   bench/run.sh BUILD_DIR --hostile           peak memory on hostile files
#   bench/run.sh BUILD_DIR --watch             what --watch costs (bench-watch):
#                                              save to list, idle CPU, a tree of
#                                              20,000 folders; also run last by
#                                              the first form
#
# Workloads go to BUILD_DIR/bench-data and are reused while their stamp
# matches what would be written now. --scale needs about 2.2 GB of disk,
# --hostile about 4.9 GB.
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR [--check | --scale | --hostile | --watch] [ROUNDS]}
shift
generate=$build/bench/bench-generate
data=$build/bench-data

# A debug build would measure the compiler's settings, not the code.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
case $build_type in
    Release | RelWithDebInfo) ;;
    *) echo "run.sh: warning: CMAKE_BUILD_TYPE is '${build_type}', not Release; figures will mislead" >&2 ;;
esac

mode="times"
flags=()
rounds=()
static=
while (($#)); do
    case $1 in
        --check) flags+=(--check) ;;
        --scale) mode=scale ;;
        --hostile) mode=hostile ;;
        --watch) mode=watch ;;
        --static)
            static=${2:?--static needs the static build of the tool}
            shift
            ;;
        *) rounds=(--rounds "$1") ;;
    esac
    shift
done

# make WORKLOAD STAMP COMMAND...: runs COMMAND with the workload's directory
# as its last argument, unless the workload is there with the same stamp.
make_workload() {
    local workload=$1 stamp=$2
    shift 2
    if [[ -f $data/$workload.stamp && $(<"$data/$workload.stamp") == "$stamp" ]]; then
        return
    fi
    echo "run.sh: generating the $workload workload" >&2
    rm -rf "${data:?}/$workload" "$data/$workload.stamp"
    mkdir -p "$data/$workload"
    "$@" "$data/$workload"
    # Written last, so an interrupted generation is redone next time.
    echo "$stamp" >"$data/$workload.stamp"
}

# generated WORKLOAD many|huge [OPTION VALUE]: a generated workload.
generated() {
    local workload=$1 kind=$2
    shift 2
    local stamp
    stamp="$("$generate" --stamp) $kind $*"
    make_workload "$workload" "$stamp" generate_into "$kind" "$@"
}
generate_into() {
    local kind=$1
    local dir=${*: -1}
    "$generate" "$kind" "$dir" "${@:2:$#-2}"
}

# A good file the tool must still list beside a hostile one.
good_files() {
    printf '%s' '{"Name": "Fox", "Hotkeys": [{"Name": "Wave", "Action": "Greet", "Triggers": {"k1": "Q"}}]}' \
        >"$1/fox.vtube.json"
    printf '%s' '{"Name": "Owl", "Hotkeys": [{"Name": "Hoot", "Action": "Call", "Triggers": ["k2"]}]}' \
        >"$1/owl.vtube.json"
}

# The hostile files: the sizes that once took gigabytes of memory, and the
# worst the parser may still be made to hold under the default limits (a
# 32 MiB string, then 8 MiB of newlines, then a syntax error).
hostile_blanks() { good_files "$1"; yes '   ' | head -c 2000000000 >"$1/blanks.vtube.json" || true; }
hostile_string() {
    good_files "$1"
    {
        printf '{"Name": "Big", "Ignored": "'
        yes x | tr -d '\n' | head -c 1000000000 || true
        printf '"}'
    } >"$1/string.vtube.json"
}
hostile_newlines() {
    good_files "$1"
    { yes '' | head -c 300000000 || true; printf 'x'; } >"$1/newlines.vtube.json"
}
hostile_worst_error() {
    good_files "$1"
    {
        printf '["'
        yes x | tr -d '\n' | head -c $((32 << 20)) || true
        printf '"'
        yes '' | head -c $(((8 << 20) - 1)) || true
        printf 'x]'
    } >"$1/worst.vtube.json"
}

# Files the tool must list, each beside the good ones: malformed entries
# (their problem lines held as counts, not per entry), and valid JSON of
# shapes that once hit the reader's limits: an ignored 20 MiB string,
# 200,000 pretty-printed booleans, 450,000 nulls.
listed_malformed_hotkeys() {
    good_files "$1"
    {
        printf '{"Name": "Ones", "Hotkeys": [1'
        yes ',1' | tr -d '\n' | head -c $((64 << 20)) || true
        printf ']}'
    } >"$1/ones.vtube.json"
}
listed_malformed_triggers() {
    good_files "$1"
    {
        printf '{"Name": "Ones", "Hotkeys": [{"Name": "W", "Action": "A", "Triggers": [1'
        yes ',1' | tr -d '\n' | head -c $((16 << 20)) || true
        printf ']}]}'
    } >"$1/ones.vtube.json"
}
listed_long_string() {
    good_files "$1"
    {
        printf '{"Name": "Long", "Ignored": "'
        yes x | tr -d '\n' | head -c $((20 << 20)) || true
        printf '"}'
    } >"$1/long.vtube.json"
}
listed_booleans() {
    good_files "$1"
    {
        printf '{\n  "Name": "Flags",\n  "Ignored": [\n'
        yes '                    false,' | head -n 199999 || true
        printf '                    true\n  ]\n}\n'
    } >"$1/flags.vtube.json"
}
listed_nulls() {
    good_files "$1"
    {
        printf '{"Name": "Nulls", "Ignored": [null'
        yes ',null' | head -n 449999 | tr -d '\n' || true
        printf ']}'
    } >"$1/nulls.vtube.json"
}

# A hotkey whose "Triggers" object holds millions of members (bench-generate
# triggers SHAPE): a name repeated, names in turn, longer and longer values,
# all of which cost nothing once replaced, are listed; eight million
# distinct names, which the tool would have to hold to sort them, are
# refused at the reader's memory limit.
listed_triggers() { good_files "$2"; "$generate" triggers "$1" "$2/triggers.vtube.json"; }

# Files that would make the reader keep gigabytes (bench-generate kept
# SHAPE), refused at its memory limit; and 100,000 broken files with a good
# one every 1,000, for what the whole run holds.
hostile_kept() { good_files "$2"; "$generate" kept "$1" "$2/kept.vtube.json"; }
hostile_broken() { "$generate" broken "$1"; }

tool=$build/hotkey-lister
floor=$build/bench/bench-floor
job_floor=$build/bench/bench-floor-job
own_input_floor=$build/bench/bench-floor-own-input
runner=$build/bench/bench-runner
watch_bench=$build/bench/bench-watch

case $mode in
    times)
        generated many many
        generated huge huge
        limits=(--limit "memchr scan=$build/bench/bench-memchr")
        if [[ -x $build/bench/bench-simd ]]; then
            limits+=(--limit "SIMD parser=$build/bench/bench-simd")
        else
            echo "run.sh: no SIMD parser built (libsimdjson-dev is not installed): its lines are left out" >&2
        fi
        status=0
        "$runner" "${flags[@]}" "${rounds[@]}" --instructions --syscalls many \
            --job-floor "$job_floor" --own-input "$own_input_floor" "${limits[@]}" \
            "$tool" "$floor" \
            "many=$data/many:rerun" "huge=$data/huge" "replace=$data/many:replace" ||
            status=$?
        startup=("true=/bin/true" "tool=$tool")
        [[ -z $static ]] || startup+=("tool, static=$static")
        "$runner" --startup "${startup[@]}" || status=$?
        "$watch_bench" "$tool" "$data/watch" || status=$?
        exit "$status"
        ;;
    watch)
        exec "$watch_bench" "$tool" "$data/watch"
        ;;
    scale)
        generated many many
        generated files-200 many --files 200
        generated files-20000 many --files 20000
        generated file-20MB huge --bytes 20000000
        generated file-200MB huge --bytes 200000000
        generated file-1GB huge --bytes 1000000000
        # Fewer rounds by default: the largest workloads take a while.
        ((${#rounds[@]})) || rounds=(--rounds 3)
        exec "$runner" "${rounds[@]}" "$tool" "$floor" \
            "200 files=$data/files-200" "2,000 files=$data/many" \
            "20,000 files=$data/files-20000" "20 MB file=$data/file-20MB" \
            "200 MB file=$data/file-200MB" "1 GB file=$data/file-1GB"
        ;;
    hostile)
        for kind in blanks string newlines worst_error; do
            make_workload "hostile-$kind" "hostile 2" "hostile_$kind"
        done
        listed=()
        for kind in malformed_hotkeys malformed_triggers long_string booleans nulls; do
            make_workload "listed-$kind" "listed 1" "listed_$kind"
            listed+=("$data/listed-$kind:listed")
        done
        triggers_stamp="$("$generate" --stamp) triggers"
        for shape in repeated alternating growing ascending scattered; do
            make_workload "triggers-$shape" "$triggers_stamp" listed_triggers "$shape"
        done
        for shape in repeated alternating growing; do
            listed+=("$data/triggers-$shape:listed")
        done
        kept_stamp="$("$generate" --stamp) kept 2"
        for shape in problem-runs empty-triggers hotkeys-object then-error; do
            make_workload "kept-$shape" "$kept_stamp" hostile_kept "$shape"
        done
        make_workload hostile-broken "$kept_stamp" hostile_broken
        # The floor through the tool's own input: it has the bound on what
        # the parser may hold, the fastest floor has none.
        exec "$runner" --hostile "$tool" "$own_input_floor" "$data/hostile-blanks" \
            "$data/hostile-string" "$data/hostile-newlines" "$data/hostile-worst_error" \
            "$data/triggers-ascending" "$data/triggers-scattered" "$data/kept-problem-runs" \
            "$data/kept-empty-triggers" "$data/kept-hotkeys-object" \
            "$data/kept-then-error" \
            "$data/hostile-broken:refused=99900" "${listed[@]}"
        ;;
esac
