#!/usr/bin/env python3
"""Runs clang-tidy on C++ sources of a build, in parallel, skipping those already found clean.

    tools/tidy.py BUILD_DIR SOURCE...

A source that passed is remembered in BUILD_DIR/clang-tidy-cache under a key made of the contents
of everything its result depends on: clang-tidy's version, .clang-tidy, the compile command, and
the source with every header it includes (the build's own dependency record, `ninja -t deps`).
Any change to one of them runs the source again; findings are never cached. Exits 1 on findings.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

def file_digest(path, memo):
    if path not in memo:
        try:
            with open(path, "rb") as f:
                memo[path] = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            memo[path] = "missing"
    return memo[path]


def dependencies(build):
    """Object file -> the files its compilation read, from the build's dependency log."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if line and not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = []
        elif line.strip() and current is not None:
            deps[current].append(line.strip())
    return deps


def output_of(command):
    args = shlex.split(command)
    return args[args.index("-o") + 1] if "-o" in args else None


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    build, sources = os.path.abspath(sys.argv[1]), [os.path.abspath(s) for s in sys.argv[2:]]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = {e["file"]: e["command"] for e in json.load(f)}
    deps = dependencies(build)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    memo = {}
    common = version + file_digest(os.path.join(root, ".clang-tidy"), memo)

    cache = os.path.join(build, "clang-tidy-cache")
    os.makedirs(cache, exist_ok=True)
    todo = []
    for source in sources:
        command = commands[source]
        read = deps.get(output_of(command), [])
        key = hashlib.sha256((common + command + "".join(
            p + file_digest(p, memo) for p in [source] + sorted(read))).encode()).hexdigest()
        if not os.path.exists(os.path.join(cache, key)):
            todo.append((source, key))
    print(f"== clang-tidy: {len(sources)} sources, {len(todo)} changed since they were clean",
          flush=True)

    noise = re.compile(r"^\d+ warnings? (and \d+ errors? )?generated\.?$")

    def tidy(item):
        source, key = item
        run = subprocess.run(["clang-tidy", "-p", build, "--quiet", source],
                             capture_output=True, text=True)
        if run.returncode == 0:
            open(os.path.join(cache, key), "w").close()
        text = run.stdout + "\n".join(
            line for line in run.stderr.splitlines() if not noise.match(line))
        return run.returncode, text.strip()

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        for code, text in pool.map(tidy, todo):
            if text:
                print(text, flush=True)
            failed += code != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
