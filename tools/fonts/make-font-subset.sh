#!/usr/bin/env bash
# Writes the part of a font that the program's own texts need: printable ASCII and every other
# character that occurs in the given source files, so that the fixed texts (titles, messages,
# buttons, the progress and speed lines) read correctly where no CJK font is installed. The
# subset keeps the font's family name.
#   make-font-subset.sh FONT OUTPUT SOURCE...
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 FONT OUTPUT SOURCE..." >&2
  exit 64
fi
font=$1
output=$2
shift 2

text=$(mktemp)
trap 'rm -f "$text"' EXIT
LC_ALL=C.UTF-8 grep -ohP '[^\x00-\x7F]' "$@" | LC_ALL=C.UTF-8 sort -u | tr -d '\n' > "$text"
pyftsubset "$font" --font-number=0 --text-file="$text" --unicodes=U+0020-007E --no-hinting --drop-tables+=FFTM \
  --output-file="$output"
