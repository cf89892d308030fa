#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest in two builds: a plain one
# (build/), where the style checks run too, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/).
#   --plain     only the plain build and the style checks
#   --sanitize  only the sanitizer build
#   --quick     the edit loop: the plain build, incrementally, and the cases labelled `quick`
#
# The steps run one after the other (the tests that start desktops wait on windows and servers,
# and a build beside them makes them late); the times of the steps are summed up at the end.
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
  line=$(printf '%-22s %4ds' "$1" "$2")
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

configure() { cmake -S . -B "$1" -G Ninja -DCORVINA_SANITIZE="$2" >/dev/null; }
compile() { cmake --build "$1" -j "$jobs"; }
tests() { ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}"; }
style() { bash tools/check-style.sh build; }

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
    step "style checks" style
    step "plain tests" tests build
  fi
  if [ "$mode" = full ]; then
    step "sanitizer build" compile build-asan
    [[ " ${failed[*]} " =~ " sanitizer build " ]] || step "sanitizer tests" tests build-asan
  fi
fi

echo "== times (wall clock, $jobs processors)"
printf '  %s\n' "${summary[@]}"
printf '  %-22s %4ds\n' "in all" $((SECONDS - started))
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
