#!/usr/bin/env python3
"""Records what real programs write to a pseudo-terminal, for the terminal's differential test.

Each session runs one program in an 80x24 pseudo-terminal with TERM=xterm-256color, types a
fixed script of keys with pauses, and saves what the program wrote: NAME.bin holds the bytes,
NAME.steps the byte offset reached before each key (the screen is compared there). Nothing
answers the program's queries, as nothing would in a pipe.

    tests/tools/record_vt_sessions.py [NAME...]     writes tests/data/vt/
"""
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

COLUMNS, ROWS = 80, 24
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "vt")

SAMPLE_C = "".join(
    f"/* line {i}: a sample of code */\nint value_{i}(int x) {{ return x * {i} + \"{i}\"[0]; }}\n"
    for i in range(60))
SAMPLE_TEXT = "".join(f"line {i:03d} \u00e9t\u00e9 \u4e2d\u6587 {'word ' * (i % 12)}\n" for i in range(120))

CTRL_B = "\x02"
ESC = "\x1b"

# name: (command, [(pause before the key in seconds, key bytes)])
SESSIONS = {
    "vim": (["vim", "-u", "DEFAULTS", "-i", "NONE", "-N", "{dir}/sample.c"],
            [(1.0, "30j"), (0.4, "G"), (0.4, "gg"), (0.4, "/value_7\r"), (0.4, "ofoo bar" + ESC),
             (0.4, "dd"), (0.4, "u"), (0.4, ":set nu\r"), (0.4, "\x06"), (0.4, "\x02"),
             (0.4, ":vsplit\r"), (0.4, "\x17l"), (0.4, "10j"), (0.4, ":q!\r"), (0.4, ":q!\r")]),
    "less": (["less", "{dir}/sample.txt"],
             [(0.8, " "), (0.3, " "), (0.3, "b"), (0.3, "/line 070\r"), (0.3, "G"), (0.3, "g"),
              (0.3, "kkjj"), (0.3, "q")]),
    "top": (["top", "-d", "0.5"], [(1.4, "c"), (0.8, "1"), (0.8, "q")]),
    "tmux": (["tmux", "-f", "/dev/null", "-L", "vtrec", "new-session", "sh"],
             [(1.0, "printf '\\033[1;31mred\\033[0m plain\\n'\r"), (0.4, CTRL_B + "%"),
              (0.6, "seq 1 40\r"), (0.6, CTRL_B + '"'), (0.6, "ls -la /usr\r"),
              (0.6, CTRL_B + "o"), (0.4, "exit\r"), (0.5, "exit\r"), (0.5, "exit\r")]),
    "ls": (["ls", "--color=always", "-la", "/usr/lib", "/etc"], [(0.8, "")]),
    "nano": (["nano", "--ignorercfiles", "{dir}/sample.txt"],
             [(1.0, "\x0e" * 30), (0.4, "hello"), (0.4, "\x0b"), (0.4, "\x16"), (0.4, "\x17line 050\r"),
              (0.4, "\x18"), (0.4, "n")]),
}


def run(name, command, keys, workdir):
    env = {"TERM": "xterm-256color", "HOME": workdir, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
           "PATH": "/usr/bin:/bin", "LESSHISTFILE": "-", "SHELL": "/bin/sh", "PS1": "$ ",
           "TMUX_TMPDIR": workdir, "COLUMNS": str(COLUMNS), "LINES": str(ROWS)}
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.chdir(workdir)
        os.execvpe(command[0], [a.format(dir=workdir) for a in command], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    out = bytearray()
    steps = []

    def pump(seconds):
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return True
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                out.extend(data)

    alive = True
    for pause, key in keys:
        alive = alive and pump(pause)
        steps.append(len(out))
        if alive and key:
            os.write(fd, key.encode())
    if alive:
        pump(1.0)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    with open(os.path.join(OUT, name + ".bin"), "wb") as f:
        f.write(out)
    with open(os.path.join(OUT, name + ".steps"), "w") as f:
        f.write("".join(f"{s}\n" for s in steps))
    print(f"{name}: {len(out)} bytes, {len(steps)} steps")


def main():
    names = sys.argv[1:] or list(SESSIONS)
    os.makedirs(OUT, exist_ok=True)
    for name in names:
        command, keys = SESSIONS[name]
        if not shutil.which(command[0]):
            print(f"{name}: {command[0]} is not installed, skipped")
            continue
        with tempfile.TemporaryDirectory() as workdir:
            with open(os.path.join(workdir, "sample.c"), "w") as f:
                f.write(SAMPLE_C)
            with open(os.path.join(workdir, "sample.txt"), "w") as f:
                f.write(SAMPLE_TEXT)
            run(name, command, keys, workdir)
            if name == "tmux":
                subprocess.run(["tmux", "-L", "vtrec", "kill-server"], env={"TMUX_TMPDIR": workdir},
                               stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
