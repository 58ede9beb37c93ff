#!/usr/bin/env python3
"""The README's first screen against what the build does.

  readme_test.py README BUILD_DIR CI_SCRIPT

- Command 1's replay, run as the README writes it in the build directory,
  prints the coupon the README shows (after its conversion to UTF-8, without
  the empty lines of the paper feed at its end).
- The list of "Which documents does my journal hold?" is the first lines of
  what its mfd command prints, run as the README writes it.
- The apt-get line names the packages the CI script installs.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile


def fail(message):
    print(message)
    sys.exit(1)


def fenced_blocks(text):
    """The fenced code blocks of a Markdown text, as (info, body) pairs."""
    return re.findall(r"^```(\w*)\n(.*?)^```$", text, re.S | re.M)


def command_one(readme):
    """The teskmfd arguments of command 1: `... (cd DIR && ./teskmfd ARGS && iconv ...)`."""
    for info, body in fenced_blocks(readme):
        if info == "sh" and body.startswith("# 1."):
            line = body.splitlines()[1]
            found = re.search(r"\(cd (\S+) && \./teskmfd ([^&]+) && iconv ", line)
            if not found:
                fail("command 1 does not replay with ./teskmfd in the build directory:\n" + line)
            return found.group(1), shlex.split(found.group(2))
    fail("README: no block starting with '# 1.'")


def shown_coupon(readme):
    """The block after the line that introduces the coupon command 1 prints."""
    at = readme.find("as command 1 above prints it")
    if at < 0:
        fail("README: no coupon introduced as what command 1 prints")
    blocks = fenced_blocks(readme[at:])
    if not blocks:
        fail("README: no block after the coupon's introduction")
    return blocks[0][1]


def check_coupon(readme, build_dir):
    cd, args = command_one(readme)
    if cd != "build/release" or len(args) < 3:
        fail(f"command 1 runs teskmfd {args} in {cd}")
    with tempfile.TemporaryDirectory() as scratch:
        # The arguments name files relative to the build directory; the
        # output goes to the scratch directory.
        output = os.path.join(scratch, args[0])
        journal = os.path.join(build_dir, args[1])
        run = subprocess.run([os.path.join(build_dir, "teskmfd"), output, journal] + args[2:],
                             cwd=scratch, capture_output=True)
        if run.returncode != 0:
            fail(f"teskmfd {args}: exit {run.returncode}\n{run.stdout!r}")
        with open(output, "rb") as f:
            printed = f.read().decode("cp1252").replace("\r\n", "\n")
    printed = printed.rstrip("\n") + "\n"
    shown = shown_coupon(readme)
    if printed != shown:
        fail("The README's coupon differs from what command 1 prints.\nPrinted:\n" + printed +
             "\nShown:\n" + shown)


def check_documents(readme, build_dir):
    title = "## Which documents does my journal hold?"
    at = readme.find(title)
    if at < 0:
        fail("README: no section " + title)
    blocks = fenced_blocks(readme[at:])
    if len(blocks) < 2 or blocks[0][0] != "sh":
        fail(title + ": no command followed by its output")
    command, shown = blocks[0][1], blocks[1][1]
    found = re.fullmatch(r"\(cd build/release && \./mfd ([^|]+) \| head -(\d+)\)\n", command)
    if not found:
        fail(title + ": the command is not '(cd build/release && ./mfd ... | head -N)':\n" +
             command)
    args, lines = shlex.split(found.group(1)), int(found.group(2))
    run = subprocess.run([os.path.join(build_dir, "mfd")] + args, cwd=build_dir,
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"mfd {args}: exit {run.returncode}\n{run.stderr}")
    printed = "".join(run.stdout.splitlines(keepends=True)[:lines])
    if printed != shown:
        fail(title + ": the README shows\n" + shown + "\nmfd prints\n" + printed)


def check_packages(readme, ci_script):
    apt = re.search(r"apt-get install ([^\n`]+)", readme)
    if not apt:
        fail("README: no apt-get install line")
    listed = set(apt.group(1).split()) - {"-y", "-q"}
    installed = set()
    for group in re.findall(r"need\+=\(([^)]*)\)", ci_script):
        installed.update(group.split())
    if not installed:
        fail("the CI script installs nothing")
    if listed != installed:
        fail(f"README's apt-get line and the CI script differ:\n"
             f"  only in the README: {sorted(listed - installed)}\n"
             f"  only in the CI script: {sorted(installed - listed)}")


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    readme_path, build_dir, ci_path = sys.argv[1:]
    build_dir = os.path.abspath(build_dir)
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    with open(ci_path, encoding="utf-8") as f:
        ci_script = f.read()
    check_coupon(readme, build_dir)
    check_documents(readme, build_dir)
    check_packages(readme, ci_script)


if __name__ == "__main__":
    main()
