#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest in two builds: a plain one
# (build/), where the style checks run too, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/).
#   --plain     only the plain build and the style checks
#   --sanitize  only the sanitizer build
#   --quick     the edit loop: the plain build, incrementally, and the cases labelled `quick`
#
# The style checks run at the lowest priority beside the unit and engine cases (label `quick`)
# and the sanitizer build, on the processor time those leave. The tests that start X servers,
# desktops or installs wait on windows and servers, and anything beside them makes them late:
# they run last, alone. The times of the steps are summed up at the end.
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
started=$SECONDS
summary=()
failed=()

# noted NAME SECONDS STATUS: the line of a step in the summary; a failure is remembered.
noted() {
  local line
  line=$(printf '%-26s %4ds' "$1" "$2")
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

# The style checks in the background: their output is kept and shown when they are awaited.
style_log=$(mktemp)
trap 'rm -f "$style_log" "$style_log.time"' EXIT
style_pid=
start_style() {
  echo "== style checks (in the background, at the lowest priority)"
  (
    begin=$SECONDS
    status=0
    nice -n 19 bash tools/check-style.sh build >"$style_log" 2>&1 || status=$?
    echo $((SECONDS - begin)) >"$style_log.time"
    exit "$status"
  ) &
  style_pid=$!
}
await_style() {
  local status=0
  wait "$style_pid" || status=$?
  echo "== style checks"
  cat "$style_log"
  noted "style checks (beside)" "$(cat "$style_log.time")" "$status"
}

configure() { cmake -S . -B "$1" -G Ninja -DCORVINA_SANITIZE="$2" >/dev/null; }
compile() { cmake --build "$1" -j "$jobs"; }
tests() { ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}"; }
# built NAME: whether the step "NAME build" has not failed.
built() {
  local step
  for step in "${failed[@]}"; do [ "$step" != "$1 build" ] || return 1; done
}

if [ "$mode" = quick ]; then
  configure build OFF
  step "plain build" compile build
  built plain && step "quick tests" tests build -L quick
elif [ "$mode" = sanitize ]; then
  configure build-asan ON
  step "sanitizer build" compile build-asan
  built sanitizer && step "sanitizer tests" tests build-asan
else
  configure build OFF
  [ "$mode" = plain ] || configure build-asan ON
  step "plain build" compile build
  if built plain; then
    start_style
    step "plain unit tests" tests build -L quick
  fi
  if [ "$mode" = full ]; then
    step "sanitizer build" compile build-asan
    built sanitizer && step "sanitizer unit tests" tests build-asan -L quick
  fi
  [ -z "$style_pid" ] || await_style
  built plain && step "plain desktop tests" tests build -LE quick
  [ "$mode" = plain ] || ! built sanitizer || step "sanitizer desktop tests" tests build-asan -LE quick
fi

echo "== times (wall clock, $jobs processors)"
printf '  %s\n' "${summary[@]}"
printf '  %-26s %4ds\n' "in all" $((SECONDS - started))
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
