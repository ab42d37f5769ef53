"""Where the suite finds its drivers and writes its results, and the fixed
figures of every run (the window's size, the application's bridge port)."""
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BUILD = ROOT / "build" / "release"
APP = BUILD / "native" / "bench" / "app" / "zt_bench_app"
BARE = BUILD / "native" / "bench" / "bare" / "zt_bench_bare"
WRK_SCRIPT = ROOT / "bench" / "bridge" / "post.lua"
RESULTS = ROOT / "bench" / "results" / "latest.json"
WIDTH, HEIGHT = 1280, 760
BRIDGE_PORT = 14233
