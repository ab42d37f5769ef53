"""What the machine is, for the results: cores, memory, system, libraries and
the commit measured."""
import os
import platform
import subprocess

from .paths import ROOT

def sh(cmd):
    try:
        return subprocess.run(cmd, shell=True, capture_output=True, text=True, timeout=20).stdout.strip()
    except subprocess.SubprocessError:
        return ""


def machine():
    cpu = ""
    for line in sh("lscpu").splitlines():
        if line.startswith("Model name:"):
            cpu = line.split(":", 1)[1].strip()
    mem = sh("free -h | awk '/^Mem:/ {print $2}'")
    return {
        "nproc": int(sh("nproc") or 0),
        "cpu": cpu,
        "memory": mem,
        "free_h": sh("free -h"),
        "kernel": platform.release(),
        "os": sh(". /etc/os-release && echo $PRETTY_NAME"),
        "webkitgtk": sh("pkg-config --modversion webkit2gtk-4.1"),
        "gtk": sh("pkg-config --modversion gtk+-3.0"),
        "display": f"Xvfb {os.environ.get('ZT_BENCH_SCREEN', '')}".strip(),
        "commit": sh(f"git -C {ROOT} rev-parse --short HEAD"),
        "worktree_changes": bool(sh(f"git -C {ROOT} status --porcelain --untracked-files=no")),
    }
