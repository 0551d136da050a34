#!/usr/bin/env python3
"""Writes qndt-cli(1) from the build's own help, so the manual page names
exactly the commands and options that the program takes.

    manpage.py QNDT_CLI VERSION OUTPUT

The top-level help gives the synopsis, the commands and the exit status; each
command's --help gives its section. Help text is plain: paragraphs, lists of
"  term   description" under a heading line ending in ':', and examples."""
import re
import subprocess
import sys


def run_help(exe, *args):
    return subprocess.run([exe, *args, "--help"], check=True, capture_output=True, text=True).stdout


def roff(text):
    """Text for groff: backslashes kept, options' dashes as minus signs."""
    text = text.replace("\\", "\\e")
    return re.sub(r"(?<![\w-])--?[a-z][\w-]*", lambda m: m.group(0).replace("-", "\\-"), text)


def line(text):
    """A line of running text; a leading dot or quote would be a request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def blocks(text):
    """Paragraphs separated by blank lines, each a list of lines."""
    out, cur = [], []
    for ln in text.rstrip("\n").split("\n"):
        if ln.strip():
            cur.append(ln)
        elif cur:
            out.append(cur)
            cur = []
    if cur:
        out.append(cur)
    return out


def items(lines):
    """'  term   description' lines, continued by deeper-indented lines."""
    result = []
    for ln in lines:
        m = re.match(r"^ {1,3}(\S.*?)(?: {2,}(\S.*))?$", ln)
        if m and not ln.startswith("    "):
            result.append([m.group(1), m.group(2) or ""])
        elif result:
            result[-1][1] = (result[-1][1] + " " + ln.strip()).strip()
    return result


def render_block(block, out):
    """One paragraph of help as man text."""
    head = block[0]
    if head.startswith("Usage:"):
        return  # the synopsis says it
    if head == "Example:":
        out.append(".PP\nExample:\n.PP\n.RS 4\n.EX")
        out.extend(line(roff(ln.strip())) for ln in block[1:])
        out.append(".EE\n.RE")
        return
    def heading(k):
        # A line ending in ':' heads a list when it opens the paragraph or
        # follows a list; within running text it is only a line.
        return (block[k].endswith(":") and not block[k].startswith(" ")
                and (k == 0 or block[k - 1].startswith(" ")))

    i = 0
    while i < len(block):
        ln = block[i]
        if heading(i):
            j = i + 1
            while j < len(block) and block[j].startswith(" "):
                j += 1
            out.append(".PP\n" + line(roff(ln)))
            entries = items(block[i + 1:j])
            # A table of short entries (the station types) without a blank line each.
            compact = all(len(desc) < 40 for _, desc in entries)
            if compact:
                out.append(".PD 0")
            for term, desc in entries:
                name, _, arg = term.partition(" ")
                out.append(".TP 16\n" + line("\\fB" + roff(name) + "\\fR"
                                             + (" \\fI" + roff(arg) + "\\fR" if arg else "")))
                out.append(line(roff(desc)))
            if compact:
                out.append(".PD")
            i = j
        else:
            j = i
            while j < len(block) and not heading(j):
                j += 1
            out.append(".PP\n" + "\n".join(line(roff(x.strip())) for x in block[i:j]))
            i = j


def main():
    exe, version, output = sys.argv[1:4]
    top = blocks(run_help(exe))
    summary = top[0][0].split(": ", 1)[1].rstrip(".")
    commands = [t for t, _ in items(next(b for b in top if b[0] == "Commands:")[1:])]

    out = [f'.TH QNDT-CLI 1 "" "qndt {version}" "User Commands"',
           ".SH NAME", "qndt-cli \\- " + roff(summary),
           ".SH SYNOPSIS", ".B qndt-cli", ".I COMMAND", "[\\fIOPTIONS\\fR]"]
    out.append(".SH DESCRIPTION")
    for b in top[1:]:
        if not b[0].startswith(("Usage:", "Exit status:")):
            render_block(b, out)
    out.append(".SH COMMANDS")
    for command in commands:
        text = blocks(run_help(exe, command))
        usage = text[0][0].split(": ", 1)[1]
        out.append(".SS " + command)
        out.append(".B " + roff(usage.split(" ", 1)[0]) + "\n" + roff(usage.split(" ", 1)[1]))
        for b in text[1:]:
            render_block(b, out)
    exit_status = next((b for b in top if b[0].startswith("Exit status:")), None)
    if exit_status:
        out.append(".SH EXIT STATUS")
        out.append(line(roff(" ".join(exit_status)[len("Exit status: "):])))
    out += [".SH FILES",
            ".TP", ".I /etc/default/qndt\\-watch",
            "The bus and the address every \\fBqndt\\-watch@\\fR service serves on.",
            ".TP", ".I /lib/systemd/system/qndt\\-watch@.service",
            "The watch as a service; the instance is the serial port, escaped as a path:",
            ".EX", "systemctl enable \\-\\-now qndt\\-watch@$(systemd\\-escape \\-\\-path /dev/serial/by\\-id/...)",
            ".EE",
            ".TP", ".I /usr/share/qndt/watch\\-alerts.yml",
            "Alerting rules for Prometheus over the watch's figures.",
            ".SH SEE ALSO", "\\fBqndt\\fR(1), \\fBsystemd\\-escape\\fR(1), \\fBsystemctl\\fR(1)"]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
