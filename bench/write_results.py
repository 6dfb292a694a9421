#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Writes bench/RESULTS.md from one ./do bench run: the text of bench/RESULTS.in.md with each
@vellnorda_bench_NAME@ replaced by what that program printed, and @RUN@ by when, on which commit
and on which machine the run was made.

    write_results.py OUTPUT_DIR "ARGUMENTS"

OUTPUT_DIR holds NAME.md (each program's standard output), loadavg.start and loadavg.end, and
commit and changes (git rev-parse HEAD and git status --porcelain when the run started)."""
import datetime
import os
import platform
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def git(*args):
    try:
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def read(path, default=""):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return default


def cpu_model():
    model, mhz = "", ""
    for line in read("/proc/cpuinfo").splitlines():
        key, _, value = line.partition(":")
        key, value = key.strip(), value.strip()
        if key == "model name" and not model:
            model = value
        elif key == "cpu MHz" and not mhz:
            mhz = value
    return model or platform.processor() or "unknown", mhz


def cache_value(name):
    match = re.search(r"^%s(?::\w+)?=(.*)$" % re.escape(name), read(os.path.join(ROOT, "build/default/CMakeCache.txt")),
                      re.M)
    return match.group(1) if match else ""


def compiler():
    path = cache_value("CMAKE_CXX_COMPILER") or "g++"
    try:
        first = subprocess.run([path, "--version"], capture_output=True, text=True).stdout.splitlines()
        return first[0] if first else path
    except OSError:
        return path


def run_block(out_dir, arguments):
    # The commit and the working tree as they were when the run started (./do bench notes them).
    commit = read(os.path.join(out_dir, "commit")).strip() or git("rev-parse", "HEAD") or "unknown"
    subject = git("log", "-1", "--format=%s", commit)
    dirty = read(os.path.join(out_dir, "changes"), None)
    if dirty is None:
        dirty = git("status", "--porcelain", "--untracked-files=no")
    model, mhz = cpu_model()
    load = lambda name: " ".join(read(os.path.join(out_dir, name)).split()[:3]) or "unknown"
    # The run ended when its last load average was taken.
    try:
        ended = datetime.datetime.fromtimestamp(os.path.getmtime(os.path.join(out_dir, "loadavg.end")),
                                                datetime.timezone.utc)
    except OSError:
        ended = datetime.datetime.now(datetime.timezone.utc)
    lines = [
        "- Date: %s UTC (the end of the run)" % ended.strftime("%Y-%m-%d %H:%M"),
        "- Commit: `%s` (%s)%s" % (commit, subject, ", with uncommitted changes" if dirty else ""),
        "- Command: `./do bench%s`" % (" " + arguments if arguments else ""),
        "- Machine: %d processors (`nproc`), \"%s\"%s, kernel %s, %s, %s" % (
            os.cpu_count() or 0, model, " (%s MHz)" % mhz.split(".")[0] if mhz else "", platform.release(),
            compiler(), cache_value("CMAKE_BUILD_TYPE") or "default build type"),
        "- Load average (1, 5, 15 min): %s at the start, %s at the end" % (load("loadavg.start"), load("loadavg.end")),
    ]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    arguments = sys.argv[2] if len(sys.argv) > 2 else ""
    text = read(os.path.join(HERE, "RESULTS.in.md"))
    text = text.replace("@RUN@", run_block(out_dir, arguments))

    def program(match):
        output = read(os.path.join(out_dir, match.group(1) + ".md"), None)
        if output is None:
            return "(%s did not run)" % match.group(1)
        # A table right after a line of text gets the blank line Markdown needs to see it.
        return re.sub(r"^([^|\n].*)\n(?=\|)", r"\1\n\n", output.strip("\n"), flags=re.M)

    text = re.sub(r"@(vellnorda_bench_\w+)@", program, text)
    with open(os.path.join(HERE, "RESULTS.md"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
