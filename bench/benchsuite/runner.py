"""One suite run's drivers: each benchmark phase of the application or of the
bare reference in a fresh profile of its own, seeded once per board size."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

from .pages import records, slot, start_page_server
from .paths import APP, BARE, HEIGHT, WIDTH


def copy_profile(src, dst):
    """Copies a seeded profile. Sockets that a desktop session left in it (the
    accessibility bus puts one under the cache folder) are not files: they stay
    behind, and the copy's own session makes its own."""
    def sockets(folder, names):
        return [n for n in names if stat.S_ISSOCK(os.lstat(os.path.join(folder, n)).st_mode)]
    shutil.copytree(src, dst, ignore=sockets)

class Suite:
    def __init__(self, args):
        self.args = args
        self.tmp = Path(tempfile.mkdtemp(prefix="zt-bench-"))
        self.server, self.base = start_page_server()
        self.seeds = {}
        self.loads = []
        self.layout = None
        self.log = open(self.tmp / "runs.log", "w")

    def close(self):
        self.server.shutdown()
        self.log.close()
        if not self.args.keep:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def note_load(self):
        self.loads.append(os.getloadavg()[0])

    def profile(self, n):
        """A fresh copy of the profile seeded with an n-panel board."""
        if n not in self.seeds:
            seed = self.tmp / f"seed-{n}"
            seed.mkdir()
            recs = self.tmp / f"records-{n}.json"
            recs.write_text(json.dumps(records(n, self.base)))
            r = self.run([str(APP), "seed", f"--records={recs}"], seed)
            if r.get("stored_records") != n:
                raise RuntimeError(f"seeding {n} panels failed: {r}")
            self.seeds[n] = seed
        run = Path(tempfile.mkdtemp(prefix="run-", dir=self.tmp))
        shutil.rmtree(run)
        copy_profile(self.seeds[n], run)
        return run

    def run(self, argv, profile, timeout=240, stdout=None):
        out = profile / "result.json"
        if out.exists():
            out.unlink()
        env = dict(os.environ, XDG_DATA_HOME=str(profile / "data"), XDG_CACHE_HOME=str(profile / "cache"),
                   XDG_CONFIG_HOME=str(profile / "config"))
        argv = argv + [f"--out={out}", f"--width={WIDTH}", f"--height={HEIGHT}"]
        self.note_load()
        self.log.write(f"$ {' '.join(argv)}\n")
        self.log.flush()
        try:
            subprocess.run(argv, env=env, timeout=timeout, stdout=stdout or self.log, stderr=self.log, check=False)
        except subprocess.TimeoutExpired:
            return {"error": f"timed out after {timeout} s"}
        try:
            return json.loads(out.read_text())
        except (OSError, ValueError) as e:
            return {"error": f"no result: {e}"}

    def app(self, phase, n, *extra, timeout=240, stdout=None):
        profile = self.profile(n)
        try:
            r = self.run([str(APP), phase, f"--expect={n}", *extra], profile, timeout, stdout)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if r.get("error"):
            print(f"    app {phase} n={n}: {r['error']}", file=sys.stderr)
        return r

    def app_board(self, phase, recs, *extra, separate=False, timeout=240):
        """A phase on a board of these records, seeded in a profile of its own."""
        profile = Path(tempfile.mkdtemp(prefix="board-", dir=self.tmp))
        try:
            path = profile / "records.json"
            path.write_text(json.dumps(recs))
            seeded = self.run([str(APP), "seed", f"--records={path}", f"--separate={1 if separate else 0}"], profile)
            if seeded.get("stored_records") != len(recs):
                return {"error": f"seeding failed: {seeded}"}
            r = self.run([str(APP), phase, f"--expect={len(recs)}", *extra], profile, timeout)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if r.get("error"):
            print(f"    app {phase} board of {len(recs)}: {r['error']}", file=sys.stderr)
        return r

    def bare(self, phase, n, *extra, timeout=240):
        profile = Path(tempfile.mkdtemp(prefix="bare-", dir=self.tmp))
        try:
            r = self.run([str(BARE), phase, f"--layout={self.layout}", f"--count={n}", *extra], profile, timeout)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        if r.get("error"):
            print(f"    bare {phase} n={n}: {r['error']}", file=sys.stderr)
        return r

    def make_layout(self, rects):
        """The bare reference's panels: the application's own view rectangles, same pages."""
        panels = []
        for i, rec in enumerate(records(16, self.base)):
            r = rects.get(f"wv-{rec['id']}")
            if r is None:  # the content area under a header, if the application gave none
                s = slot(i)
                r = [s["x"] + 1, s["y"] + 34, s["width"] - 2, s["height"] - 35]
            panels.append({"url": rec["url"], "x": r[0], "y": r[1], "w": r[2], "h": r[3]})
        self.layout = self.tmp / "layout.json"
        self.layout.write_text(json.dumps({"board": f"{self.base}/board.html", "panels": panels}))
        return panels
