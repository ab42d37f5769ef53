"""The panels' pages: small static pages (no scripts, timers or external
resources) served on 127.0.0.1, and the stored boards that show them."""
import http.server
import threading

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
BOARD_PAGE = "<!doctype html><html><head><meta charset='utf-8'><title>Board</title></head>" \
             "<body style='margin:0;background:#eceff3'></body></html>"


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        body, status = None, 200
        if path == "/board.html":
            body = BOARD_PAGE
        elif path.startswith("/p/") and path.endswith(".html"):
            try:
                body = page(int(path[3:-5]))
            except ValueError:
                body = None
        if body is None:
            body, status = "not found", 404
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8" if status == 200 else "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def start_page_server(host="127.0.0.1"):
    server = http.server.ThreadingHTTPServer((host, 0), PageHandler)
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
