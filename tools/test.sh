#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest in two builds: a plain one
# (build/), where the style checks run too, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/).
#   --plain     only the plain build and the style checks
#   --sanitize  only the sanitizer build
#   --quick     the edit loop: the plain build, incrementally, and the cases labelled `quick`
#
# The tests spend most of their time waiting (for servers, windows, timeouts), so the steps
# overlap: the plain build's tests run while the sanitizer build compiles, and the sanitizer
# build's tests while the style checks run. Compiling and checking run at the lowest priority, so
# that the tests, some of which measure reaction times, have the processors when they want them.
# A step that runs beside another writes to a log, shown when it ends; the times of the steps are
# summed up at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
case "${1:-}" in
  --plain) mode=plain ;;
  --sanitize) mode=sanitize ;;
  --quick) mode=quick ;;
  "") ;;
  *) echo "usage: $0 [--plain|--sanitize|--quick]" >&2; exit 64 ;;
esac

bash tools/install-deps.sh

jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
started=$SECONDS
summary=()
failed=()

# noted NAME SECONDS STATUS [NOTE]: the line of a step in the summary; a failure is remembered.
noted() {
  local line
  line=$(printf '%-22s %4ds' "$1" "$2")
  [ -z "${4:-}" ] || line+=" $4"
  if [ "$3" -ne 0 ]; then
    line+=" FAILED"
    failed+=("$1")
  fi
  summary+=("$line")
}

# step NAME COMMAND...: runs a step in the foreground.
step() {
  local name=$1 begin=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  noted "$name" $((SECONDS - begin)) "$status"
}

# beside NAME COMMAND...: starts a step in the background with its output in a log; `joined NAME`
# waits for it and shows the log.
declare -A pids begins
beside() {
  local name=$1
  shift
  begins[$name]=$SECONDS
  "$@" >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
}
joined() {
  local name=$1 status=0
  wait "${pids[$name]}" || status=$?
  echo "== $name (beside the step before)"
  cat "$logs/$name.log"
  noted "$name" $((SECONDS - begins[$name])) "$status" "(beside)"
}

configure() { cmake -S . -B "$1" -G Ninja -DCORVINA_SANITIZE="$2" >/dev/null; }
compile() { nice -n 19 cmake --build "$1" -j "$jobs"; }
tests() { ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}"; }
style() { nice -n 19 bash tools/check-style.sh build; }

if [ "$mode" = quick ]; then
  configure build OFF
  step "plain build" compile build
  step "quick tests" tests build -L quick
elif [ "$mode" = sanitize ]; then
  configure build-asan ON
  step "sanitizer build" compile build-asan
  [ ${#failed[@]} -gt 0 ] || step "sanitizer tests" tests build-asan
else
  configure build OFF
  [ "$mode" = plain ] || configure build-asan ON
  step "plain build" compile build
  if [ ${#failed[@]} -eq 0 ]; then
    beside "plain tests" tests build
    if [ "$mode" = full ]; then
      step "sanitizer build" compile build-asan
    fi
    beside "style checks" style
    joined "plain tests"
    if [ "$mode" = full ] && [[ ! " ${failed[*]} " =~ " sanitizer build " ]]; then
      step "sanitizer tests" tests build-asan
    fi
    joined "style checks"
  fi
fi

echo "== times (wall clock, $jobs processors)"
printf '  %s\n' "${summary[@]}"
printf '  %-22s %4ds\n' "in all" $((SECONDS - started))
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
