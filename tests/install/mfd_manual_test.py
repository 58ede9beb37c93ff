#!/usr/bin/env python3
"""mfd(1) against mfd's own help.

  mfd_manual_test.py MFD.1 MFD

Every subcommand mfd --help lists has its synopsis (.SY "mfd SUB") and its
section (.SH "MFD SUB"); the options described there (.TP heads), with those
of MANY JOURNALS for the subcommands that take several journals and those of
OPTIONS, are exactly the options of mfd SUB --help; mfd's own options are
those of OPTIONS.
"""
import re
import subprocess
import sys


def fail(message):
    print(message)
    sys.exit(1)


def help_text(mfd, *words):
    run = subprocess.run([mfd, *words, "--help"], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"mfd {' '.join(words)} --help: exit {run.returncode}\n{run.stderr}")
    return run.stdout


def help_section(text, title):
    lines = text.splitlines()
    if title not in lines:
        return []
    out = []
    for line in lines[lines.index(title) + 1:]:
        if not line.startswith(" "):
            break
        out.append(line)
    return out


def help_options(text):
    return {name for line in help_section(text, "Options:") if re.match(r"  -", line)
            for name in line.split()[0].split(",")}


def option_names(roff_line):
    plain = roff_line.replace("\\-", "-")
    return set(re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", plain))


def man_sections(page):
    """Section title -> the options of its .TP heads."""
    sections = {}
    title = None
    lines = page.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            title = line[4:].strip().strip('"')
            sections.setdefault(title, set())
        elif line.startswith(".TP") and title is not None and i + 1 < len(lines):
            sections[title] |= option_names(lines[i + 1])
    return sections


def compare(what, described, listed):
    if described != listed:
        fail(f"{what}:\n  in mfd(1), not in the help: {sorted(described - listed)}\n"
             f"  in the help, not in mfd(1): {sorted(listed - described)}")


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    page_path, mfd = sys.argv[1:]
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    sections = man_sections(page)
    common = sections.get("OPTIONS", set())
    batch = sections.get("MANY JOURNALS", set())

    top = help_text(mfd)
    compare("mfd's own options", common, help_options(top))
    subcommands = [line.split()[0] for line in help_section(top, "Subcommands:")]
    if not subcommands:
        fail("mfd --help lists no subcommand")
    for sub in subcommands:
        if f'.SY "mfd {sub}"' not in page:
            fail(f"mfd(1) has no synopsis of mfd {sub}")
        title = f"MFD {sub.upper()}"
        if title not in sections:
            fail(f"mfd(1) has no section {title}")
        listed = help_options(help_text(mfd, sub))
        described = sections[title] | (common & listed)
        if batch & listed:
            described |= batch
        compare(f"the options of mfd {sub}", described, listed)


if __name__ == "__main__":
    main()
