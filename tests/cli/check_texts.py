#!/usr/bin/env python3
"""Checks the texts tavrel-cli prints names in against Python's own JSON reader and a shell's
own reading of the quoted text. Each line of the file is a case: the name's bytes, its JSON
string and its terminal name, each in hex, tab-separated. Prints what is wrong, one line a
fault, and exits 1 if anything is.
Usage: check_texts.py CASES"""
import json
import subprocess
import sys

def control(ch):
    return ord(ch) < 0x20 or 0x7F <= ord(ch) <= 0x9F


def safe_on_a_terminal(text):
    """Says whether bytes are valid UTF-8 free of C0, DEL and C1 controls."""
    try:
        return not any(control(ch) for ch in text.decode("utf-8"))
    except UnicodeDecodeError:
        return False


def stray(ch):
    """Says whether a character decoded with surrogateescape stands for a byte that is not part
    of valid UTF-8: each such byte is one."""
    return 0xDC80 <= ord(ch) <= 0xDCFF


def json_form(decoded):
    """Returns the JSON string the writer promises: '"', '\\' and the controls escaped, the
    common ones short, each stray byte U+FFFD, every other character as it is."""
    short = {'"': '\\"', "\\": "\\\\", "\n": "\\n", "\t": "\\t"}

    def form(ch):
        if stray(ch):
            return "\\ufffd"
        return short.get(ch) or ("\\u%04x" % ord(ch) if control(ch) else ch)

    return '"' + "".join(form(ch) for ch in decoded) + '"'


faults = []
with open(sys.argv[1], encoding="ascii") as cases:
    for line in cases:
        raw, written, quoted = (bytes.fromhex(field) for field in line.rstrip("\n").split("\t"))
        case = raw.hex()
        decoded = raw.decode("utf-8", "surrogateescape")
        text = "".join("\ufffd" if stray(ch) else ch for ch in decoded)
        if not safe_on_a_terminal(written):
            faults.append(f"{case}: the JSON text holds a control or invalid UTF-8: {written!r}")
        elif json.loads(written.decode("utf-8")) != text:
            faults.append(f"{case}: json.loads reads {json.loads(written.decode('utf-8'))!r}, not {text!r}")
        elif written.decode("utf-8") != json_form(decoded):
            faults.append(f"{case}: JSON {written!r}, not {json_form(decoded)!r}")
        if not safe_on_a_terminal(quoted):
            faults.append(f"{case}: the terminal name holds a control or invalid UTF-8: {quoted!r}")
        if safe_on_a_terminal(raw):
            if quoted != raw:
                faults.append(f"{case}: a harmless name is quoted: {quoted!r}")
        elif not quoted.startswith(b"$'"):
            faults.append(f"{case}: not quoted: {quoted!r}")
        elif b"\0" not in raw:  # a shell's string can hold no NUL, and no path does
            read = subprocess.run(["bash", "-c", b"printf %s " + quoted], capture_output=True, timeout=10).stdout
            if read != raw:
                faults.append(f"{case}: the shell reads {quoted!r} as {read!r}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
