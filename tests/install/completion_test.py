#!/usr/bin/env python3
"""The bash completion of mfd against mfd's own help.

  completion_test.py COMPLETION MFD

For mfd and each subcommand its --help lists, the completion, run in bash as
it runs at a prompt, must offer exactly the subcommands and options the help
lists; after an option that takes a value it must offer no option names,
after a flag it must; and an option whose help lists its values ({a,b}) must
be completed with exactly those.
"""
import re
import subprocess
import sys


def fail(message):
    print(message)
    sys.exit(1)


def complete(completion, words):
    """What the completion offers for the last of `words` (mfd first)."""
    quoted = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
    script = (f"source '{completion}'\n"
              f"COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}\n"
              "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
              "_mfd\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True,
                         text=True, cwd="/")
    if run.returncode != 0 or run.stderr:
        fail(f"completing {words}: exit {run.returncode}\n{run.stderr}")
    return {line for line in run.stdout.splitlines() if line}


def section(help_text, title):
    """The lines of a section ("Options:") of a CLI11 help text."""
    lines = help_text.splitlines()
    try:
        start = lines.index(title) + 1
    except ValueError:
        return []
    out = []
    for line in lines[start:]:
        if not line.startswith(" "):
            break
        out.append(line)
    return out


class Option:
    def __init__(self, line):
        head = line.strip()
        names = head.split()[0]
        self.names = names.split(",")
        rest = head[len(names):]
        # A value's type name follows after one blank; a flag's description
        # after the padding, or on the next line.
        self.takes_value = bool(re.match(r" \S", rest))
        values = re.search(r":\{([^}]*)\}", rest)
        self.values = set(values.group(1).split(",")) if values else None


def options_of(help_text):
    return [Option(line) for line in section(help_text, "Options:")
            if re.match(r"  -", line)]


def mfd_help(mfd, *words):
    run = subprocess.run([mfd, *words, "--help"], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"mfd {' '.join(words)} --help: exit {run.returncode}\n{run.stderr}")
    return run.stdout


def compare(what, offered, listed):
    if offered != listed:
        fail(f"{what}:\n  offered, not in the help: {sorted(offered - listed)}\n"
             f"  in the help, not offered: {sorted(listed - offered)}")


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    completion, mfd = sys.argv[1:]

    top = mfd_help(mfd)
    subcommands = {line.split()[0] for line in section(top, "Subcommands:")}
    if not subcommands:
        fail("mfd --help lists no subcommand")
    compare("mfd's subcommands", complete(completion, ["mfd", ""]), subcommands)
    compare("mfd's options", complete(completion, ["mfd", "-"]),
            {name for o in options_of(top) for name in o.names})

    for sub in sorted(subcommands):
        options = options_of(mfd_help(mfd, sub))
        compare(f"the options of mfd {sub}", complete(completion, ["mfd", sub, "-"]),
                {name for o in options for name in o.names})
        for o in options:
            for name in o.names:
                after = complete(completion, ["mfd", sub, name, "-"])
                offers_options = any(w.startswith("-") and w != "-" for w in after)
                if o.takes_value == offers_options:
                    fail(f"mfd {sub} {name} takes {'a' if o.takes_value else 'no'} value, but "
                         f"the completion offers after it: {sorted(after)}")
                if o.values is not None:
                    compare(f"the values of mfd {sub} {name}",
                            complete(completion, ["mfd", sub, name, ""]), o.values)
                    if name.startswith("--"):
                        # --name=value, as one word and as bash splits it.
                        joined = complete(completion, ["mfd", sub, f"{name}="])
                        compare(f"the values of mfd {sub} {name}=", joined,
                                {f"{name}={v}" for v in o.values})
                        compare(f"the values of mfd {sub} {name} =",
                                complete(completion, ["mfd", sub, name, "=", ""]), o.values)


if __name__ == "__main__":
    main()
