"""The panels' pages: small static pages (no scripts, timers or external
resources) served on 127.0.0.1, and the stored boards that show them; and
real-sized pages (a style sheet, a script, images, about 70 KB in all)
for the time until every page is painted, one of them served late."""
import http.server
import threading
import time

def page(n):
    rows = "".join(f"<tr><td>Item {n}.{i}</td><td>{i * 17 % 100}</td><td>{'ok' if i % 3 else 'late'}</td></tr>"
                   for i in range(1, 13))
    items = "".join(f"<li>Entry {i} of page {n}: a short line of static text.</li>" for i in range(1, 11))
    return f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Page {n}</title>
<style>
body {{ font: 15px/1.4 sans-serif; margin: 16px; color: #222; background: #fafafa; }}
h1 {{ font-size: 22px; color: hsl({n * 37 % 360}, 60%, 35%); }}
.card {{ border: 1px solid #ccc; border-radius: 8px; padding: 12px; background: #fff; box-shadow: 0 1px 3px #0002; }}
table {{ border-collapse: collapse; margin-top: 12px; }} td {{ border: 1px solid #ddd; padding: 2px 8px; }}
</style></head>
<body><h1>Static page {n}</h1>
<div class="card"><p>This page has no scripts, no timers and no external resources.</p>
<svg width="120" height="60" viewBox="0 0 120 60"><rect x="4" y="4" width="52" height="52" rx="8" fill="hsl({n * 37 % 360},60%,60%)"/>
<circle cx="90" cy="30" r="26" fill="#8ab"/></svg>
<ul>{items}</ul></div>
<table>{rows}</table>
</body></html>
"""
# The banner at the top of every real-sized page: the drivers find its colour
# in the window's pixels (kBannerRgb in native/bench/common/bench_util.h).
BANNER_RGB = (255, 0, 128)
# How long the late page's document waits before it is sent.
SLOW_S = 2.0
WORDS = ("board panel page list table entry value report item note market weather sales order week status "
         "record index summary detail quarter region total update team project").split()


def real_page(n):
    """About 50 KB of markup with a 19 KB style sheet, a deferred script and six images, like a news
    or dashboard page; no timers. The banner comes first, in BANNER_RGB."""
    def text(k, words):
        return " ".join(WORDS[(k * 7 + i * 3) % len(WORDS)] for i in range(words))
    paras = "".join(f"<article><h2>{text(n + a, 5).title()}</h2><p>{text(a, 60)}.</p><p>{text(a + 1, 45)}.</p>"
                    f"<img src='/r/img/{a % 6}.svg' width='160' height='90' alt=''></article>" for a in range(40))
    rows = "".join(f"<tr><td>{text(r, 2)}</td><td>{r * 37 % 1000}</td><td>{r * 13 % 97}%</td><td>{text(r + 3, 4)}</td>"
                   f"</tr>" for r in range(200))
    r, g, b = BANNER_RGB
    return f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Real page {n}</title>
<link rel="stylesheet" href="/r/site.css"><script src="/r/app.js" defer></script></head>
<body><div class="banner" style="height:40px;background:rgb({r},{g},{b})"></div>
<nav>{"".join(f"<a href='#s{i}'>{WORDS[i]}</a>" for i in range(12))}</nav>
<main><h1>Page {n}</h1>{paras}<table>{rows}</table><ul id="more"></ul></main></body></html>
"""


def site_css():
    rules = "".join(f".c{i} {{ color: hsl({i * 7 % 360}, 50%, 40%); margin: {i % 9}px; padding: {i % 5}px; }}\n"
                    for i in range(300))
    return ("body { margin: 0; font: 15px/1.5 sans-serif; color: #222; background: #fff; }\n"
            "nav { display: flex; gap: 12px; padding: 8px 16px; background: #f2f2f2; }\n"
            "main { padding: 0 16px; } article { border-bottom: 1px solid #ddd; padding: 8px 0; }\n"
            "table { border-collapse: collapse; } td { border: 1px solid #ddd; padding: 2px 6px; }\n" + rules)


APP_JS = """document.addEventListener('DOMContentLoaded', () => {
  const ul = document.getElementById('more');
  for (let i = 0; i < 300; i++) { const li = document.createElement('li'); li.textContent = 'Row ' + i; ul.append(li); }
});
"""


def image(k):
    return (f"<svg xmlns='http://www.w3.org/2000/svg' width='160' height='90' viewBox='0 0 160 90'>"
            f"<rect width='160' height='90' fill='hsl({k * 60},40%,70%)'/>"
            + "".join(f"<circle cx='{(i * 37) % 160}' cy='{(i * 23) % 90}' r='{4 + i % 9}' fill='hsl({k * 60 + i * 11},60%,50%)'/>"
                      for i in range(40)) + "</svg>")


BOARD_PAGE = "<!doctype html><html><head><meta charset='utf-8'><title>Board</title></head>" \
             "<body style='margin:0;background:#eceff3'></body></html>"


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        body, status, kind = None, 200, "text/html; charset=utf-8"
        if path == "/board.html":
            body = BOARD_PAGE
        elif path == "/r/site.css":
            body, kind = site_css(), "text/css"
        elif path == "/r/app.js":
            body, kind = APP_JS, "text/javascript"
        elif path.startswith("/r/img/") and path.endswith(".svg"):
            body, kind = _numbered(path, "/r/img/", image), "image/svg+xml"
        elif path.startswith(("/r/", "/slow/")) and path.endswith(".html"):
            body = _numbered(path, path[:path.index("/", 1) + 1], real_page)
            if body is not None and path.startswith("/slow/"):
                time.sleep(SLOW_S)
        elif path.startswith("/p/") and path.endswith(".html"):
            try:
                body = page(int(path[3:-5]))
            except ValueError:
                body = None
        if body is None:
            body, status = "not found", 404
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind if status == 200 else "text/plain")
        # Every run loads the pages afresh, whatever the cache keeps.
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def _numbered(path, prefix, make):
    try:
        return make(int(path[len(prefix):path.rindex(".")]))
    except ValueError:
        return None


class PageServer(http.server.ThreadingHTTPServer):
    # A board of real-sized pages asks for dozens of files at once: a short
    # listen queue would drop connections, and the engine retries them only
    # after seconds.
    request_queue_size = 256
    daemon_threads = True


def start_page_server(host="127.0.0.1"):
    server = PageServer((host, 0), PageHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://{host}:{server.server_address[1]}"


def slot(i):
    """Panel i of a 4 x 4 grid that fits the 1280 x 760 window."""
    return {"x": 10 + (i % 4) * 306, "y": 50 + (i // 4) * 178, "width": 296, "height": 170}


def records(n, base):
    out = []
    for i in range(n):
        out.append({"id": str(1700000000001 + i), "url": f"{base}/p/{i + 1}.html", "isEmpty": False, **slot(i),
                    "panX": 0, "panY": 0, "zoom": 0.6, "modo": "adaptar", "interactuar": True, "zIndex": 2 + i})
    return out


def real_records(n, base, slow=(), grid=None):
    """A board of n panels of the real-sized pages; the panels whose index is in `slow` show the
    late page. `grid` places panel i (slot by default)."""
    out = records(n, base) if grid is None else [dict(r, **grid(i)) for i, r in enumerate(records(n, base))]
    for i, r in enumerate(out):
        r["url"] = f"{base}/{'slow' if i in slow else 'r'}/{i + 1}.html"
    return out


def slot_wide(i):
    """Panel i of a 7 x 5 grid of the smallest panels (200 x 170) in a 1480 x 950 window."""
    return {"x": 10 + (i % 7) * 206, "y": 50 + (i // 7) * 178, "width": 200, "height": 170}
