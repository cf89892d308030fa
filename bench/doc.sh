# shellcheck shell=bash
# Writes a benchmark's figures into docs/benchmarks.md, where readers look for them; sourced. A
# table lives there between the lines "<!-- bench NAME -->" and "<!-- end NAME -->" (NAME: the
# benchmark's folder and the table, e.g. mirrors/pair); a run replaces the blocks of the tables
# it measured, whole, and leaves the notes around them alone. A block it does not find goes to
# the end of the file. The build's type is read from $build. DOC names another file; DOC= (empty)
# writes none.
#   doc_table TABLE TEXT: TABLE's block, under a line with the date, the commit, the build and the
#   command that measured it (doc_env: the variables that command names, when set; doc_args: its
#   arguments, when they matter).

doc_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
doc_file=${DOC-$doc_repo/docs/benchmarks.md}
doc_bench=$(basename "$(cd "$(dirname "$0")" && pwd)")
doc_env=(ROWS RUNS)
doc_args=""
# The commit is read at the start: the one whose build the run measures.
doc_commit=$(git -C "$doc_repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$doc_repo" diff --quiet HEAD -- . ':!docs' 2>/dev/null || doc_commit+=" + changes"

# doc_stamp: the line above a block: "2027-01-05, commit abc1234 (Release, cores 10-14
# of 15): `RUNS=3 taskset -c 10-14 bench/mirrors/run.sh`"; "+ changes" after the commit when the
# tracked sources differ from it.
doc_stamp() {
  local type cores name value command=""
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "${build:-build}/CMakeCache.txt" 2>/dev/null)
  cores=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //')
  for name in "${doc_env[@]}"; do
    [ -n "${!name+set}" ] || continue
    value=${!name}
    [[ $value != *[[:space:]]* ]] || value="\"$value\""
    command+="$name=$value "
  done
  [ "$cores" = "0-$(($(nproc --all) - 1))" ] || command+="taskset -c $cores "
  # shellcheck disable=SC2016 # Markdown's backquotes
  printf '%s, commit %s (%s build, cores %s of %s): `%sbench/%s/run.sh%s`\n' "$(date +%F)" \
    "$doc_commit" "${type:-unknown}" "$cores" "$(nproc --all)" "$command" "$doc_bench" "$doc_args"
}

# doc_table TABLE TEXT: writes TABLE's block (see above): the stamp, then TEXT as an
# indented (code) block.
doc_table() {
  [ -n "$doc_file" ] || return 0
  local begin="<!-- bench $doc_bench/$1 -->" end="<!-- end $doc_bench/$1 -->" block
  block=$(mktemp)
  { doc_stamp; echo; printf '%s\n' "$2" | sed 's/^./    &/'; } >"$block"
  [ -e "$doc_file" ] || printf '# Benchmarks\n' >"$doc_file"
  grep -qxF "$begin" "$doc_file" || printf '\n%s\n%s\n' "$begin" "$end" >>"$doc_file"
  awk -v begin="$begin" -v end="$end" -v block="$block" '
    $0 == end { skip = 0 }
    !skip { print }
    $0 == begin { while ((getline line < block) > 0) print line; skip = 1 }' \
    "$doc_file" >"$block.doc"
  cat "$block.doc" >"$doc_file"
  rm -f "$block" "$block.doc"
  echo "wrote $doc_bench/$1 into $doc_file"
}
