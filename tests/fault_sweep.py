#!/usr/bin/env python3
"""Sweeps fault injection over the real zcurve binary and prints a table of
the runs and their outcomes.

For each system call of CALLS, each error it can really give and each
occurrence N of it in a run, zcurve runs once under strace with that call's
Nth occurrence failing with that error:

    strace -e trace=SET -e inject=SET:error=E:when=N zcurve ...

(strace injects only into calls it traces, and counts the occurrences per
call and per process. A call it fails is not made: a close so failed leaves
its descriptor open, where Linux releases it whatever close returns.) Each
run is a whole scripted session with both saves and a pause reply that runs
a command, in two ways:

    none    --display none: the picture in memory only;
    window  --display window, under an Xvfb of the sweep's own.

and in two scopes:

    zcurve  strace follows zcurve alone: N is zcurve's own Nth call, and
            its children (the command interpreter, the window program) run
            untouched;
    all     strace -f: the Nth call of every process fails, zcurve's and its
            children's alike; N goes up to the most any child makes. Only
            an exec is swept so (CALLS says why).

The occurrences are counted first, from a clean run traced the same way.
Every run must end within LIMIT seconds with one of these outcomes:

    ok0          status 0, standard output and both saved files as in the
                 clean run;
    cmd-failed0  status 0, zcurve's own output whole, the pause command's
                 output missing and the reason on standard error (the
                 command could not start or failed, which does not stop the
                 pause);
    closed0      status 0 after a write failed with EPIPE, the saved files
                 whole and standard output the clean run's but for the bytes
                 of one write (a closed pipe is ignored and the run goes on);
    reported1, reported2, reported3
                 status 1, 2 or 3 and a report on standard error.

Any other outcome fails the sweep; a run with more than one counts under each:

    HANG           the run, or a process it started, outlived LIMIT; it is
                   recorded first, and only then killed;
    CRASH          zcurve ended by a signal, or any process by a signal that
                   dumps core;
    DAMAGED        a saved file neither its old content (a picture that was
                   there before, planted), nor absent (an animation that was
                   not), nor the clean run's bytes;
    STRAY          a temporary file .zcurve-* left in the folder;
    FALSE-SUCCESS  status 0 or 3 (the run says it reached its stop) with the
                   output not whole, or status 0 without both files saved;
    UNREPORTED     status 1, 2 or 3 with nothing on standard error;
    BAD-STATUS     any other exit status.

Runs go in parallel, one per core this process may use (8 at most); on 2
cores (taskset -c 0,1) the whole sweep takes about nine minutes, most of it
the window's runs, each of which waits for its 30 frames to be shown.

Usage: tests/fault_sweep.py BUILD_DIR [--calls write,read] [--modes none]
       [--scopes zcurve] [--stacks] [--limit SECONDS]
--stacks runs each failing case again under strace -k and prints the stack
of each injected call. Exit status 0 when every run had an accepted
outcome, 1 when any did not, 2 when the sweep itself could not run.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import resource
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# Each call: its name in the table, the set of system calls strace traces
# and fails for it (each counted on its own), the errors it can give, and
# the scopes it is swept in. Only an exec is swept in the children too:
# what else a child does (the command's own writes, the report of an exec
# that failed, which goes to a pipe that zcurve holds open and empty) is the
# command's, or cannot fail that way.
CALLS = (
    ("write", "write,writev", ("EIO", "ENOSPC", "EPIPE", "EINTR", "EAGAIN"), ("zcurve",)),
    ("read", "read", ("EIO", "EINTR"), ("zcurve",)),
    ("openat", "open,openat", ("ENOENT", "EACCES", "EMFILE"), ("zcurve",)),
    ("rename", "rename,renameat,renameat2", ("EXDEV", "EACCES", "ENOSPC"), ("zcurve",)),
    ("fsync", "fsync,fdatasync", ("EIO", "ENOSPC"), ("zcurve",)),
    ("fcntl", "fcntl", ("EBADF", "EINVAL"), ("zcurve",)),
    ("poll", "poll,ppoll", ("EINTR", "ENOMEM"), ("zcurve",)),
    ("pipe2", "pipe,pipe2", ("EMFILE", "ENFILE"), ("zcurve",)),
    ("clone", "clone,clone3,fork,vfork", ("EAGAIN", "ENOMEM"), ("zcurve",)),
    ("execve", "execve,execveat", ("ENOENT", "EACCES", "ENOEXEC"), ("zcurve", "all")),
    # ECHILD comes only for a child that is gone (reaped, or ended with
    # SIGCHLD ignored): a wait4 that strace fails is not made, and its
    # ECHILD would be said of a child that still runs.
    ("wait4", "wait4,waitid", ("EINTR",), ("zcurve",)),
    # A close that strace fails is not made, and its descriptor stays open,
    # where Linux's close releases it whatever it returns: a close that
    # fails is tested in the process itself, through the host's table of
    # calls (ChildStart.AFailedCloseHasReleasedItsDescriptor).
)

MODES = ("none", "window")
SCOPES = ("zcurve", "all")
ACCEPTED = ("ok0", "cmd-failed0", "closed0", "reported1", "reported2", "reported3")
FAILURES = ("HANG", "CRASH", "DAMAGED", "STRAY", "FALSE-SUCCESS", "UNREPORTED", "BAD-STATUS")
CORE_SIGNALS = ("SIGSEGV", "SIGBUS", "SIGABRT", "SIGILL", "SIGFPE", "SIGSYS", "SIGTRAP", "SIGQUIT")

# The session: two colours, a command at the first pause, two empty
# replies, and the closing line, which from a file ends the closing wait
# as soon as it is read, in the window too.
COMMAND_OUTPUT = b"hello\n"
INPUT = b"9\n14\necho hello\n\n\n\n"
PICTURE, ANIMATION = "picture.png", "animation.gif"
OLD_PICTURE = b"the picture of an earlier run\n"

MARKER = "ZCURVE_FAULT_SWEEP_RUN"

# What a scripted run writes: 3095 bytes of its own, ending in the stop
# message as the README gives it, and the command's output among them.
SCRIPTED_LENGTH = 3095
SCRIPTED_END = b"\r\nStop - Program terminated.\r\n\r\n"


class SweepError(Exception):
    """The sweep itself cannot go on (a tool missing, a clean run that fails)."""


def zcurve_args(mode):
    return ["--display", mode, "--save-picture", PICTURE, "--save-animation", ANIMATION]


class Sweep:
    def __init__(self, build, limit, display):
        self.zcurve = os.path.join(build, "zcurve")
        self.strace = shutil.which("strace")
        self.limit = limit
        # A small fixed environment: PATH one folder, so that the command's
        # search for command.com (this folder, then /usr/bin) and its
        # fallback to /bin/sh are the same on every machine.
        self.env = {"PATH": "/usr/bin", "LC_ALL": "C"}
        if display:
            self.env["DISPLAY"] = display
        self.work = tempfile.mkdtemp(prefix="fault-sweep-", dir=build)
        self.reference = {}

    def stage(self):
        """A fresh folder with the input and the planted old picture."""
        folder = tempfile.mkdtemp(prefix="run-", dir=self.work)
        with open(os.path.join(folder, "in"), "wb") as f:
            f.write(INPUT)
        with open(os.path.join(folder, PICTURE), "wb") as f:
            f.write(OLD_PICTURE)
        return folder

    def run(self, folder, mode, prefix):
        """Runs zcurve behind prefix in folder; returns (status, hung). A run
        or a process it started that outlives the limit is recorded as hung,
        then killed."""
        env = dict(self.env, **{MARKER: folder})
        deadline = time.monotonic() + self.limit
        with open(os.path.join(folder, "in"), "rb") as stdin, \
                open(os.path.join(folder, "out"), "wb") as stdout, \
                open(os.path.join(folder, "err"), "wb") as stderr:
            process = subprocess.Popen(prefix + [self.zcurve] + zcurve_args(mode), cwd=folder, env=env,
                                       stdin=stdin, stdout=stdout, stderr=stderr, start_new_session=True)
        try:
            status = process.wait(timeout=self.limit)
        except subprocess.TimeoutExpired:
            kill_group(process.pid)
            kill_marked(folder)
            process.wait()
            return None, True
        # A child that zcurve left behind (a window program that outlives
        # it) is a hang of its own: waited for to the same limit.
        if not wait_marked_gone(folder, deadline):
            kill_marked(folder)
            return status, True
        return status, False

    def clean(self, mode):
        """The clean run of a mode: its output and files, checked against what
        a scripted run must write."""
        folder = self.stage()
        os.unlink(os.path.join(folder, PICTURE))
        status, hung = self.run(folder, mode, [])
        out, err = read(folder, "out"), read(folder, "err")
        picture, animation = read(folder, PICTURE), read(folder, ANIMATION)
        problems = []
        if hung or status != 0:
            problems.append(f"status {status}" + (" (hung)" if hung else ""))
        if err:
            problems.append(f"standard error: {err[:200]!r}")
        if len(out) != SCRIPTED_LENGTH + len(COMMAND_OUTPUT) or not out.endswith(SCRIPTED_END) or \
                out.count(COMMAND_OUTPUT) != 1:
            problems.append(f"standard output of {len(out)} bytes, not the scripted run's")
        if picture is None or not picture.startswith(b"\x89PNG\r\n\x1a\n"):
            problems.append("no PNG picture")
        if animation is None or not animation.startswith(b"GIF89a"):
            problems.append("no GIF animation")
        if problems:
            raise SweepError(f"the clean run with --display {mode} failed: " + "; ".join(problems))
        shutil.rmtree(folder)
        return {"out": out, PICTURE: picture, ANIMATION: animation}

    def count(self, mode, scope):
        """How often each call's set occurs in a clean traced run: zcurve's
        own for the zcurve scope, the most of any child for the all scope."""
        folder = self.stage()
        log = os.path.join(folder, "log")
        every = ",".join(s for _, calls, _, _ in CALLS for s in calls.split(","))
        status, hung = self.run(folder, mode, [self.strace, "-f", "-qq", "-o", log, "-e", f"trace={every}"])
        if hung or status != 0:
            raise SweepError(f"the traced clean run with --display {mode} failed: status {status}")
        for name in ("out", PICTURE, ANIMATION):
            if read(folder, name) != self.reference[mode][name]:
                raise SweepError(f"the traced clean run with --display {mode} wrote another {name}")
        per_process = collections.defaultdict(collections.Counter)
        first = None
        with open(log, errors="replace") as lines:
            for line in lines:
                found = re.match(r"(\d+) +(\w+)\(", line)
                if found:
                    first = first or found[1]
                    per_process[found[1]][found[2]] += 1
        shutil.rmtree(folder)
        counts = {}
        for name, calls, _, _ in CALLS:
            pids = [first] if scope == "zcurve" else [p for p in per_process if p != first]
            counts[name] = max((per_process[p][s] for p in pids for s in calls.split(",")), default=0)
        # zcurve's own start is an execve that strace does not fail.
        if scope == "zcurve":
            counts["execve"] -= 1
        return counts

    def prefix(self, scope, calls, error, n, log, stacks=False):
        return [self.strace, "-q", "-o", log] + (["-f"] if scope == "all" else []) + (["-k"] if stacks else []) + \
            ["-e", f"trace={calls}", "-e", f"inject={calls}:error={error}:when={n}"]

    def case(self, mode, scope, name, calls, error, n):
        """One faulty run: its outcome kinds and what to show of it."""
        folder = self.stage()
        log = os.path.join(folder, "log")
        status, hung = self.run(folder, mode, self.prefix(scope, calls, error, n, log))
        kinds = judge(folder, status, hung, self.reference[mode], error == "EPIPE")
        with open(log, errors="replace") as f:
            trace = f.read()
        injected = len(re.findall(r"\(INJECTED\)", trace))
        err = read(folder, "err")
        shutil.rmtree(folder)
        return {"mode": mode, "scope": scope, "call": name, "calls": calls, "error": error, "n": n,
                "kinds": kinds, "status": status, "injected": injected,
                "err": err.decode(errors="replace").strip().splitlines()}

    def stacks(self, result):
        """Where the injected calls of a failing case are made: the case run
        again under strace -k, each injected call with its callers."""
        folder = self.stage()
        log = os.path.join(folder, "log")
        self.run(folder, result["mode"],
                 self.prefix(result["scope"], result["calls"], result["error"], result["n"], log, stacks=True))
        shown, frames = [], None
        with open(log, errors="replace") as lines:
            for line in lines:
                if "(INJECTED)" in line:
                    frames = []
                    shown.append([re.sub(r"^\d+ +", "", line.strip())[:70], frames])
                elif frames is not None and line.startswith(" > "):
                    frame = caller(line)
                    if frame and len(frames) < 5:
                        frames.append(frame)
                else:
                    frames = None
        shutil.rmtree(folder)
        return [f"      {call} at {' < '.join(frames) or '?'}" for call, frames in shown]


def caller(line):
    """A stack line of strace -k as the function's name, without its
    arguments, or None for the C library's own frames."""
    found = re.match(r" > (\S+?)\((.*)\+0x[0-9a-f]+\)", line)
    if not found:
        return None
    binary, function = os.path.basename(found[1]), found[2].replace("(anonymous namespace)::", "")
    if "libc.so" in binary or "ld-linux" in binary or binary == "zcurve" and not function.startswith("zcurve::"):
        return None
    name = function.split("(")[0].replace("zcurve::", "").replace("platform::", "")
    return name if binary == "zcurve" else f"{binary}:{name}"


def judge(folder, status, hung, reference, pipe_closed):
    """The outcome kinds of one run: one accepted kind, or its failures.
    pipe_closed: a write failed with EPIPE, which may take one write's bytes."""
    if hung:
        return ["HANG"]
    failures = []
    with open(os.path.join(folder, "log"), errors="replace") as f:
        killed = re.findall(r"\+\+\+ killed by (SIG\w+)", f.read())
    if status < 0 or any(s in CORE_SIGNALS for s in killed):
        failures.append("CRASH")
    files = {PICTURE: read(folder, PICTURE), ANIMATION: read(folder, ANIMATION)}
    if files[PICTURE] not in (OLD_PICTURE, reference[PICTURE]) or files[ANIMATION] not in (None, reference[ANIMATION]):
        failures.append("DAMAGED")
    if any(name.startswith(".zcurve-") for name in os.listdir(folder)):
        failures.append("STRAY")
    out, err = read(folder, "out"), read(folder, "err")
    whole = out == reference["out"]
    command_failed = not whole and err != b"" and out == reference["out"].replace(COMMAND_OUTPUT, b"", 1)
    # One write's bytes gone: what is left is a beginning and an end of the
    # clean run's output.
    kept = len(os.path.commonprefix([out, reference["out"]]))
    one_write_lost = pipe_closed and len(out) < len(reference["out"]) and reference["out"].endswith(out[kept:])
    saved = all(files[name] == reference[name] for name in files)
    if status in (0, 3) and not (whole or command_failed or one_write_lost) or status == 0 and not saved:
        failures.append("FALSE-SUCCESS")
    if status in (1, 2, 3) and err == b"":
        failures.append("UNREPORTED")
    if status > 3:
        failures.append("BAD-STATUS")
    if failures:
        return failures
    if status == 0:
        return ["ok0" if whole else "cmd-failed0" if command_failed else "closed0"]
    return [f"reported{status}"]


def read(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def marked(folder):
    """The processes whose environment carries this run's marker."""
    needle = f"{MARKER}={folder}\0".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in f.read():
                    found.append(int(entry))
        except OSError:
            continue
    return found


def wait_marked_gone(folder, deadline):
    """Waits, until deadline, for every process of the run to end."""
    for pid in marked(folder):
        try:
            fd = os.pidfd_open(pid)
        except ProcessLookupError:
            continue
        try:
            poller = select.poll()
            poller.register(fd, select.POLLIN)
            if not poller.poll(max(0.0, deadline - time.monotonic()) * 1000):
                return False
        finally:
            os.close(fd)
    return True


def kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def kill_marked(folder):
    for pid in marked(folder):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class XServer:
    """An Xvfb of the sweep's own, on the display number it picks itself."""

    def __init__(self):
        self.process = None
        self.display = None
        if shutil.which("Xvfb") is None:
            return
        reader, writer = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(writer,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(writer)
        # The number and its newline may come in two writes: read to the newline.
        number = b""
        with os.fdopen(reader, "rb") as f:
            while not number.endswith(b"\n"):
                byte = f.read(1)
                if not byte:
                    break
                number += byte
        if number.strip().isdigit() and self.takes_connections(number.strip().decode()):
            self.display = ":" + number.strip().decode()

    @staticmethod
    def takes_connections(number):
        path = f"/tmp/.X11-unix/X{number}"
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                try:
                    s.connect(path)
                    return True
                except OSError:
                    pass
            time.sleep(0.01)
        return False

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()


def table(results, cases):
    """The table: one row per mode, scope, call and error."""
    rows = collections.OrderedDict()
    for mode, scope, name, _, error, n in cases:
        rows.setdefault((mode, scope, name, error), {"n": [], "runs": 0, "unreached": 0,
                                                      "kinds": collections.Counter()})["n"].append(n)
    for r in results:
        row = rows[(r["mode"], r["scope"], r["call"], r["error"])]
        row["runs"] += 1
        row["unreached"] += r["injected"] == 0
        row["kinds"].update(r["kinds"])
    heads = ("mode", "scope", "call", "N", "error", "runs", "unreached") + ACCEPTED + FAILURES
    lines = [heads]
    for (mode, scope, name, error), row in rows.items():
        n = f"1-{max(row['n'])}" if max(row["n"]) > 1 else "1"
        lines.append((mode, scope, name, n, error, row["runs"], row["unreached"]) +
                     tuple(row["kinds"][k] for k in ACCEPTED + FAILURES))
    widths = [max(len(str(line[i])) for line in lines) for i in range(len(heads))]
    return "\n".join(" ".join(str(v).rjust(w) if i >= 5 else str(v).ljust(w) for i, (v, w) in
                              enumerate(zip(line, widths))).rstrip() for line in lines)


def main():
    parser = argparse.ArgumentParser(description="Fault-injection sweep over the real zcurve binary.")
    parser.add_argument("build")
    parser.add_argument("--calls", default=",".join(name for name, _, _, _ in CALLS))
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--scopes", default=",".join(SCOPES))
    parser.add_argument("--limit", type=float, default=20.0)
    parser.add_argument("--stacks", action="store_true")
    args = parser.parse_args()
    calls = [c for c in CALLS if c[0] in args.calls.split(",")]
    modes = [m for m in MODES if m in args.modes.split(",")]
    scopes = [s for s in SCOPES if s in args.scopes.split(",")]
    build = os.path.abspath(args.build)

    # A crash is seen by its signal; its core file is of no use here.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    if shutil.which("strace") is None:
        raise SweepError("strace is not installed")
    if not os.access(os.path.join(build, "zcurve"), os.X_OK):
        raise SweepError(f"{build}/zcurve is not built")
    x = None
    if "window" in modes:
        if not os.access(os.path.join(build, "zcurve-window"), os.X_OK):
            raise SweepError(f"{build}/zcurve-window is not built")
        x = XServer()
        if x.display is None:
            x.stop()
            raise SweepError("Xvfb is not installed or did not start")
    sweep = Sweep(build, args.limit, x.display if x else None)
    try:
        started = time.monotonic()
        for mode in modes:
            sweep.reference[mode] = sweep.clean(mode)
        if len(modes) == 2 and sweep.reference["none"] != sweep.reference["window"]:
            raise SweepError("the clean runs with and without the window wrote different output or files")
        cases = []
        for mode in modes:
            for scope in scopes:
                counts = sweep.count(mode, scope)
                for name, set_, errors, swept in calls:
                    if scope not in swept:
                        continue
                    for error in errors:
                        cases += [(mode, scope, name, set_, error, n) for n in range(1, counts[name] + 1)]
        jobs = min(8, len(os.sched_getaffinity(0)))
        print(f"fault sweep: {len(cases)} runs, {jobs} at a time, at most {args.limit:g} s each", flush=True)
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda c: sweep.case(*c), cases))
        elapsed = time.monotonic() - started
        if x is not None and not x.alive():
            raise SweepError("the sweep's Xvfb ended during the sweep")
        print(table(results, cases))
        failing = [r for r in results if r["kinds"][0] in FAILURES]
        groups = collections.OrderedDict()
        for r in failing:
            first = r["err"][0][:100] if r["err"] else ""
            key = (r["mode"], r["scope"], r["call"], r["error"], " ".join(r["kinds"]), r["status"], first)
            groups.setdefault(key, []).append(r)
        for (mode, scope, name, error, kinds, status, first), group in groups.items():
            ns = ",".join(str(r["n"]) for r in group)
            print(f"FAILED {mode} {scope} {name} {error} N={ns}: {kinds}, status {status}; stderr: {first!r}")
            if args.stacks:
                print("\n".join(sweep.stacks(group[0])))
        print(f"fault sweep: {len(results)} runs, {len(failing)} failing, in {elapsed:.0f} s")
        return 1 if failing else 0
    finally:
        shutil.rmtree(sweep.work, ignore_errors=True)
        if x is not None:
            x.stop()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except SweepError as e:
        print(f"fault sweep: {e}", file=sys.stderr)
        sys.exit(2)
