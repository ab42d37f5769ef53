/*
 * Runs the real shell and native layer inside a GoogleTest process and gives tests the means to
 * act on them from outside. A fixture sets up a throwaway profile, starts the layer with its
 * services and waits for the shell document; after that most helpers work by running JavaScript in
 * the "main" view and decoding its JSON answer. Pointer and key input goes through xdotool in
 * screen coordinates, so it takes the same path as a user's. Pages come from a small HTTP server
 * on its own thread, which shares its page table with the test under a mutex. The binary can also
 * start itself again to run one registered phase in a separate process, and main picks between
 * that and the test run.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "app/application.h"
#include "tests/support/child_process.h"
#include "tests/support/main_loop.h"

namespace zt::testing {

bool wait_until(const std::function<bool()>& pred, int timeout_ms) { return loop::wait_until(pred, timeout_ms); }

void pump_for(int ms) { loop::run_for(ms); }

// The value is JSON text, not the bare result: a script that returns the string ab yields "ab"
// with its quotes, and true yields the four letters true.
Result<std::string> eval_js(WebKitWebView* view, const std::string& body, const char* world, int timeout_ms) {
  loop::ScriptResult r = loop::eval_js(view, body, world, timeout_ms);
  if (r.value) return *r.value;
  return make_error(r.error);
}

std::uint32_t screen_pixel(int x, int y) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, x, y, 1, 1);
  // A failed capture returns a value with its top byte set, which a real pixel never has, as the
  // three channels fill only the low 24 bits.
  if (!pb) return 0xFFFFFFFF;
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  std::uint32_t rgb = (static_cast<std::uint32_t>(px[0]) << 16) | (px[1] << 8) | px[2];
  g_object_unref(pb);
  return rgb;
}

// Each channel must be within the tolerance by itself, bounds included. With a tolerance of 2,
// 0x102030 and 0x122030 match (16 against 18 in red), while 0x132030 does not.
bool pixel_near(std::uint32_t pixel, std::uint32_t rgb, int tolerance) {
  for (int shift : {16, 8, 0}) {
    int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// Blocks until xdotool ends without running the main loop, so this process handles the click only
// once the caller pumps or waits.
void click_screen(int x, int y) {
  std::string xs = std::to_string(x), ys = std::to_string(y);
  // No --sync: it waits for a motion event, which never comes when the
  // pointer already rests on that point.
  const char* argv[] = {"xdotool", "mousemove", xs.c_str(), ys.c_str(), "click", "1", nullptr};
  GError* error = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                    &status, &error)) {
    ADD_FAILURE() << "xdotool: " << (error ? error->message : "failed");
    if (error) g_error_free(error);
  }
}

void xdotool_async(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  support::ChildProcess xdotool(args);
  if (!xdotool.started()) {
    ADD_FAILURE() << xdotool.error();
    return;
  }
  // A failure to start or to end is recorded on the test, not returned, so the caller carries on
  // after it.
  if (!xdotool.wait(10000)) ADD_FAILURE() << "xdotool did not end";
}

DragSource::DragSource(std::string uri_list) : m_uri_list(std::move(uri_list)) {
  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(m_window), 900, 100);
  gtk_window_set_default_size(GTK_WINDOW(m_window), 120, 120);
  m_box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(m_window), m_box);
  GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(m_box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  // The handler keeps this object's address and reads the list when the drop target asks for the
  // data, so the object must stay in place until its window is destroyed.
  g_signal_connect(m_box, "drag-data-get",
                   G_CALLBACK((+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                     const std::string& list = static_cast<DragSource*>(self)->m_uri_list;
                     gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                                            reinterpret_cast<const guchar*>(list.data()),
                                            static_cast<gint>(list.size()));
                   })),
                   this);
  gtk_widget_show_all(m_window);
  // Being mapped is not enough to start a drag at once; the extra 200 ms of main loop lets pending
  // window events be handled first. If mapping times out, ready() tells the caller.
  if (wait_until([&] { return gtk_widget_get_mapped(m_box); })) pump_for(200);
}

DragSource::~DragSource() {
  if (m_window) gtk_widget_destroy(m_window);
}

bool DragSource::ready() const { return gtk_widget_get_mapped(m_box); }

void DragSource::drag_to(int x, int y) {
  int sx = 0;
  int sy = 0;
  gdk_window_get_origin(gtk_widget_get_window(m_box), &sx, &sy);
  // Half of the 120 pixel default size, so the press lands in the middle of the event box.
  sx += 60;
  sy += 60;
  xdotool_async({"mousemove", std::to_string(sx), std::to_string(sy)});
  pump_for(100);
  xdotool_async({"mousedown", "1"});
  // GTK starts a drag only after the pointer has moved some way with the button held, and the
  // target needs motion to report, hence many small moves with the loop pumped between them.
  // Multiplying before dividing makes the last step exact: from 960 to 480, step 1 gives 920 and
  // step 12 gives 480.
  for (int step = 1; step <= 12; ++step) {
    xdotool_async({"mousemove", std::to_string(sx + step * (x - sx) / 12), std::to_string(sy + step * (y - sy) / 12)});
    pump_for(30);
  }
  xdotool_async({"mousemove", std::to_string(x), std::to_string(y)});
  pump_for(100);
  xdotool_async({"mouseup", "1"});
}

// ---------------------------------------------------------------------------

struct PageServer::Impl {
  std::string address;
  int fd = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  // Guards pages and responder, which the test thread may change while the server thread answers.
  // The socket and port need no lock for serving, as they are set before the thread starts.
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, std::string>> pages;
  Responder responder;

  std::string respond(const std::string& request) {
    std::lock_guard lock(mutex);
    // A responder takes over every request, and the page table answers only while none is set. It
    // runs with the mutex held, so it must not call set_page or set_responder on the same server:
    // that would deadlock.
    if (responder) return responder(request);
    std::string path = "/";
    if (auto sp = request.find(' '); sp != std::string::npos) {
      auto sp2 = request.find(' ', sp + 1);
      // For "GET /page HTTP/1.1" the spaces are at 3 and 9, so five characters from 4 are taken:
      // "/page".
      path = request.substr(sp + 1, sp2 - sp - 1);
    }
    std::pair<std::string, std::string> page{"text/plain", "not found"};
    int status = 404;
    // The query is dropped, so "/page?x=1" finds "/page". Nothing is percent-decoded: a page must
    // be stored under the path as the engine sends it.
    auto it = pages.find(path.substr(0, path.find('?')));
    if (it != pages.end()) page = it->second, status = 200;
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
           "\r\nContent-Type: " + page.first + "\r\nContent-Length: " + std::to_string(page.second.size()) +
           "\r\nConnection: close\r\n\r\n" + page.second;
  }

  void serve() {
    while (!stop) {
      int client = ::accept(fd, nullptr, nullptr);
      // A failed accept goes back to the loop's test of stop; this is how the thread leaves once
      // the destructor shuts the socket down.
      if (client < 0) continue;
      // The engine may open a connection ahead of a request that never
      // comes; waiting on it for good would hold up the server's end.
      timeval limit{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        // A closed or silent connection ends the read but is still answered. A responder may
        // therefore get an empty or partial request, and without one an empty request counts as
        // "/".
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      const std::string response = respond(request);
      ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
};

PageServer::PageServer(std::string address) : m_impl(std::make_unique<Impl>()) {
  m_impl->address = std::move(address);
  m_impl->fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(m_impl->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free one, read back below with getsockname, so servers can run
  // side by side.
  addr.sin_port = 0;
  if (::inet_pton(AF_INET, m_impl->address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(m_impl->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_impl->fd, 16) != 0) {
    ADD_FAILURE() << "page server cannot listen";
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(m_impl->fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_impl->port = ntohs(addr.sin_port);
  // Started last, when the socket listens and the port is known. After a failed setup there is no
  // thread, which is why the destructor checks joinable().
  m_impl->thread = std::thread([this] { m_impl->serve(); });
}

PageServer::~PageServer() {
  // Set before the shutdown, so that the accept it wakes finds the flag already up. The join must
  // come before Impl goes, and may wait for a connection still being read.
  m_impl->stop = true;
  ::shutdown(m_impl->fd, SHUT_RDWR);
  ::close(m_impl->fd);
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

void PageServer::set_page(const std::string& path, const std::string& content_type, const std::string& body) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->pages[path] = {content_type, body};
}

// The web processes this process started (the engine's helpers are our children).
std::set<int> web_processes() {
  std::set<int> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    // Names that are not process numbers, such as "self", give 0 here.
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    // A process may end between the listing and this read; it is then skipped.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces, so read from the last ')'.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    // Skips the ")" and the space after it. In "41 (a b) S 7" the last ")" is at 7, so reading
    // starts at 9 with the state S, then the parent 7.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    // The kernel keeps only 15 characters of a process name, hence the cut spelling. A zombie has
    // already exited and is not counted.
    if (ppid == getpid() && comm.starts_with("WebKitWebProces") && state != 'Z') out.insert(pid);
  }
  closedir(proc);
  return out;
}

void PageServer::set_responder(Responder responder) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->responder = std::move(responder);
}

std::string PageServer::url(const std::string& path) const {
  return "http://" + m_impl->address + ":" + std::to_string(m_impl->port) + path;
}

// ---------------------------------------------------------------------------

void AppTest::SetUp() {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "integration tests need an X display (run them under Xvfb)";
  // A profile set beforehand is reused, so a test can start on existing data.
  if (m_profile.empty()) {
    char tmpl[] = "/tmp/zt-itest-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_profile = tmpl;
  }
  // Never touch the user's own profile: GLib reads these on first use.
  ::setenv("XDG_DATA_HOME", (m_profile + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (m_profile + "/cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (m_profile + "/config").c_str(), 1);
}

void AppTest::TearDown() {
  // The services go first, while the layer they were registered on still exists. The layer then
  // gets a short run of the main loop to act on quit before it is destroyed, and the profile is
  // removed only when nothing uses it any more.
  if (m_services) m_services->stop();
  if (m_layer) {
    m_layer->quit();
    pump_for(50);
  }
  m_layer.reset();
  if (!m_keep_profile && !m_profile.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_profile, ec);
  }
}

void AppTest::start_app() {
  start_layer();
  // A failed ASSERT leaves only the function it stands in, so without this check the wait would go
  // on with a layer that never started.
  if (::testing::Test::HasFatalFailure()) return;
  wait_for_shell();
}

void AppTest::start_layer() {
  auto config = build_config(embedded_shell_files(), window_icon_rgba());
  ASSERT_TRUE(config.ok()) << config.error();
  // Kept in the fixture because the services and the layer receive it by reference.
  m_config = std::make_unique<AppConfig>(std::move(config.value()));
  m_config->bridge_port = 0;
  m_layer = create_window_layer();
  m_services = register_application(*m_layer, *m_config);
  auto started = m_layer->start(*m_config);
  ASSERT_TRUE(started.ok()) << started.error();
}

void AppTest::wait_for_shell() {
  // Both conditions matter: the document may be complete before the bridge object exists, or the
  // other way round.
  bool ready = wait_until([&] {
    auto r =
        eval_js(view("main"), "return typeof window.__ZENTILE__ === 'object' && document.readyState === 'complete';",
                nullptr, 2000);
    return r.ok() && r.value() == "true";
  });
  ASSERT_TRUE(ready) << "the shell document never became ready";
}

std::string AppTest::make_panel(const std::string& url, int x, int y, const std::string& settings) {
  auto made = shell(R"js(
    localStorage.setItem('user_lang', 'en');
    localStorage.setItem('zt_autotile', '0');
    const modal = document.getElementById('langWelcomeModal');
    if (modal) modal.style.display = 'none';
    )js" + settings +
                    R"js(
    const { crearPantalla } = await import('/modules/pantallas.js');
    return crearPantalla()js" +
                    nlohmann::json(url).dump() + ", " + std::to_string(x) + ", " + std::to_string(y) + ").id;");
  if (!made.ok()) {
    ADD_FAILURE() << "making a panel: " << made.error();
    return {};
  }
  return nlohmann::json::parse(made.value()).get<std::string>();
}

std::string AppTest::label_of(const std::string& id) {
  for (const auto& l : layer().webview_labels()) {
    // The closing "__" keeps the id p1 from matching a view of p12. An empty answer means that the
    // panel has no view yet, or no longer has one, which tests poll for.
    if (l.starts_with("wv-" + id + "__")) return l;
  }
  return {};
}

// The rectangle is relative to the shell's viewport; add window_origin() for screen coordinates. A
// panel that is not there gives an empty Rect, so callers can poll its width.
Rect AppTest::content(const std::string& id) {
  auto r = shell("const e = document.querySelector('#pantalla-" + id +
                 " .iframe-wrapper'); if (!e) return null; const b = e.getBoundingClientRect();"
                 "return [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)];");
  if (!r.ok() || r.value() == "null") return {};
  auto v = nlohmann::json::parse(r.value(), nullptr, false);
  if (!v.is_array() || v.size() != 4) return {};
  return Rect{v[0], v[1], v[2], v[3]};
}

WebKitWebView* AppTest::view(const std::string& label) {
  // Stays null when the layer does not run the callback for this label. The callback writes to
  // this local, so it must have run before run_on_main returns.
  WebKitWebView* found = nullptr;
  (void)m_layer->run_on_main(label, [&](NativeView* v) { found = WEBKIT_WEB_VIEW(v); });
  return found;
}

Result<std::string> AppTest::shell(const std::string& body, int timeout_ms) {
  return eval_js(view("main"), body, nullptr, timeout_ms);
}

std::pair<int, int> AppTest::window_origin() {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view("main")));
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view("main"))), &x, &y);
  (void)top;
  return {x, y};
}

}  // namespace zt::testing

namespace zt::testing {

static std::map<std::string, PhaseFn>& phases() {
  // Built on first use, so a phase can be registered during static initialisation, whatever the
  // order of the source files.
  static std::map<std::string, PhaseFn> registry;
  return registry;
}

bool register_phase(const std::string& name, PhaseFn fn) {
  phases()[name] = std::move(fn);
  // The constant result lets a registration be the initialiser of a namespace-scope variable,
  // which runs before main.
  return true;
}

int run_phase(const std::string& name, const std::vector<std::string>& env, std::string* out) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.emplace_back(*e);
  for (const auto& e : env) envs.push_back(e);
  std::vector<char*> envp;
  // Pointers are taken only after the last string is in place, as a growing vector would move the
  // strings and leave them dangling.
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string arg = "--zt-phase=" + name;
  char* argv[] = {self.data(), arg.data(), nullptr};
  char* std_out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv, envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &std_out, nullptr, &status,
                    &error)) {
    if (out) *out = error ? error->message : "spawn failed";
    if (error) g_error_free(error);
    return -1;
  }
  if (out) *out = std_out ? std_out : "";
  g_free(std_out);
  // A child killed by a signal reports 128 plus its number, as shells do: signal 9 gives 137. A
  // child that could not be started gives -1, with the reason in out.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zt::testing

int main(int argc, char** argv) {
  // Checked before GoogleTest starts, so a phase process runs its one function and no tests. The
  // prefix is 11 characters long, and a name nobody registered exits with 97.
  if (argc == 2 && std::string_view(argv[1]).starts_with("--zt-phase=")) {
    std::string name(std::string_view(argv[1]).substr(11));
    auto& registry = zt::testing::phases();
    auto it = registry.find(name);
    if (it == registry.end()) return 97;
    return it->second();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
