#!/usr/bin/env bash
# Checks the house style that tools can check: the layout of every C++ file against .clang-format,
# the clang-tidy checks of .clang-tidy on every C++ source file of the project, and shellcheck
# (settings in .shellcheckrc) on every shell script. clang-tidy runs through tools/tidy.py: on every
# processor, and not again on a source that passed while nothing it depends on has changed.
#   tools/check-style.sh [BUILD_DIR] [PATH...]
# BUILD_DIR (default build/) must hold compile_commands.json; PATHs limit both checks to files under
# them. Exits non-zero on any difference or finding.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
paths=("$@")
[ ${#paths[@]} -gt 0 ] || paths=(shell forms public platform decoration cli tools tests bench .ci)

mapfile -t scripts < <(git ls-files -- "${paths[@]}" | grep -E '(\.sh|^\.ci/run)$')
echo "== shellcheck: ${#scripts[@]} scripts"
[ ${#scripts[@]} -eq 0 ] || shellcheck "${scripts[@]}"

mapfile -t files < <(git ls-files -- "${paths[@]}" | grep -E '\.(h|cpp)$')
echo "== clang-format: ${#files[@]} files"
[ ${#files[@]} -eq 0 ] || clang-format --dry-run --Werror "${files[@]}"

# Sources that this build compiles (the fuzz targets, for one, only exist in a clang build).
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep -E '\.cpp$' |
    grep -Fxf <(grep -o '"file": *"[^"]*"' "$build/compile_commands.json" |
        sed -E 's|.*"'"$PWD"'/([^"]*)"|\1|'))
# Headers are checked through the sources that include them (HeaderFilterRegex in .clang-tidy).
[ ${#sources[@]} -eq 0 ] || python3 tools/tidy.py "$build" "${sources[@]}"
