"""The disks the extraction benches write to, made afresh for each bench.

- ext4: a loop-mounted image, made here (truncate, mkfs.ext4 with a journal,
  mount -o loop), as most Debian disks are: a journaled ext4.
- tmpfs: a memory-backed file system mounted here, which measures the
  programs' own work per file, without the disk.

Why not the machine's own root disk: it may have no journal (this build
machine's has none), and an ext4 without a journal makes every new file pay
for the inodes freed on it in the last 30 to 60 seconds (by anything: a
build, another bench), by amounts that depend on where the file is made.
Such a disk measures the history of the machine more than the programs, and
reverses their order against a journaled disk. A fresh image has no
history, and the same one serves every program of the run.

Mounting needs root (CI runs as root).
"""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

KINDS = ("ext4", "tmpfs")


def parse_disks(argv, bench):
    """Takes "--disk ext4|tmpfs|both" out of argv; returns the kinds to run."""
    kinds = list(KINDS)
    if "--disk" in argv:
        at = argv.index("--disk")
        if at + 1 >= len(argv) or argv[at + 1] not in KINDS + ("both",):
            sys.exit(f"{bench} bench: --disk takes ext4, tmpfs or both")
        choice = argv[at + 1]
        del argv[at:at + 2]
        kinds = list(KINDS) if choice == "both" else [choice]
    if os.geteuid() != 0:
        sys.exit(f"{bench} bench: mounting the bench's own disks needs root (as CI has)")
    for tool in ("mkfs.ext4", "mount", "umount", "truncate"):
        if not shutil.which(tool):
            sys.exit(f"{bench} bench: {tool} is missing")
    return kinds


def _run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


@contextlib.contextmanager
def mounted(kind, size_gib, inodes=None):
    """Mounts a fresh disk of the kind; yields its folder; unmounts and
    removes it on the way out, also after an error or an interrupt."""
    holder = tempfile.mkdtemp(prefix=f"vorn-bench-{kind}-")
    point = os.path.join(holder, "mnt")
    os.makedirs(point)
    image = os.path.join(holder, "disk.img")
    mounted_here = False
    try:
        if kind == "ext4":
            _run("truncate", "-s", f"{size_gib}G", image)
            # A journal (the default, asked for all the same), lazy
            # initialisation off so that no kernel thread writes meanwhile.
            options = ["-q", "-F", "-O", "has_journal", "-E", "lazy_itable_init=0,lazy_journal_init=0"]
            if inodes:
                options += ["-N", str(inodes)]
            _run("mkfs.ext4", *options, image)
            _run("mount", "-o", "loop", image, point)
        else:
            _run("mount", "-t", "tmpfs", "-o", f"size={size_gib}G", "tmpfs", point)
        mounted_here = True
        yield point
    finally:
        if mounted_here:
            subprocess.run(["umount", point], check=False)
        shutil.rmtree(holder, ignore_errors=True)


def describe(kind, point):
    if kind == "ext4":
        return f"ext4 with a journal, fresh loop-mounted image ({point})"
    return f"tmpfs, freshly mounted ({point})"


def load():
    """The load average now, to print beside the times."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_measured(command, env, memory_file):
    """Runs a command under /usr/bin/time (the peak memory and CPU time of the
    program itself, not of the forking script); returns (seconds, CPU
    seconds, peak KiB, status)."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        result = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", memory_file] + command,
                                stdout=null, stderr=null, env=env)
    seconds = time.perf_counter() - start
    with open(memory_file) as f:
        peak, user, system = f.read().split()[-3:]
    return seconds, float(user) + float(system), int(peak), result.returncode


def print_ratios(results, ours="vorn-unzip", peers=("unzip", "bsdtar")):
    """The last lines: per disk, our median against the faster peer's of the
    same run."""
    print()
    for kind, medians in results.items():
        peer = min(peers, key=lambda name: medians[name])
        print(f"{kind}: {ours} {medians[ours]:.3f} s, {peer} {medians[peer]:.3f} s;"
              f" ratio {ours}/{peer} (the faster peer): {medians[ours] / medians[peer]:.2f}")
