/*
 * Starts a program through GLib and learns of its end from a child watch, which writes the exit
 * into a record shared with the object. The watch is dispatched only while the default main
 * context is iterated, so ended() and status() change during wait(), stop() or another run of that
 * loop, not by themselves. run_to_end() chains these steps into one blocking call.
 */
#include "tests/support/child_process.h"

#include <sys/wait.h>

#include <csignal>

#include "tests/support/main_loop.h"

namespace zt::support {

struct ChildProcess::Exit {
  bool done = false;
  int status = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool quiet) : m_exit(std::make_shared<Exit>()) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child watch collects the exit status itself, so GLib must not reap the child first.
  int flags = G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD;
  if (quiet) flags |= G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL;
  GError* error = nullptr;
  GPid pid = 0;
  if (argv.empty() ||
      !g_spawn_async(nullptr, args.data(), nullptr, static_cast<GSpawnFlags>(flags), nullptr, nullptr, &pid, &error)) {
    m_error = "cannot start " + (argv.empty() ? std::string("nothing") : argv[0]) + ": " +
              (error ? error->message : "no command");
    if (error) g_error_free(error);
    return;
  }
  m_pid = pid;
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid p, gint status, gpointer data) {
        auto& exit = **static_cast<std::shared_ptr<Exit>*>(data);
        exit.done = true;
        // An exit with code 3 is stored as 3; a child ended by SIGKILL, signal 9, is stored as
        // 137.
        exit.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        g_spawn_close_pid(p);
      },
      new std::shared_ptr<Exit>(m_exit), [](gpointer data) { delete static_cast<std::shared_ptr<Exit>*>(data); });
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::ended() const { return m_exit->done; }

int ChildProcess::status() const { return m_exit->done ? m_exit->status : -1; }

bool ChildProcess::wait(int timeout_ms, int tick_ms) {
  if (!started()) return false;
  return loop::wait_until([this] { return m_exit->done; }, timeout_ms, tick_ms);
}

void ChildProcess::stop() {
  // Once the watch has reaped the child, its pid may belong to another process, so nothing is
  // signalled after done is set.
  if (!started() || m_exit->done) return;
  ::kill(m_pid, SIGTERM);
  if (wait(5000, 50)) return;
  ::kill(m_pid, SIGKILL);
  wait(5000, 50);
}

int run_to_end(const std::vector<std::string>& argv, int timeout_ms, std::string* error, int tick_ms) {
  ChildProcess child(argv);
  if (!child.started()) {
    if (error) *error = child.error();
    return -1;
  }
  if (!child.wait(timeout_ms, tick_ms)) {
    child.stop();
    return -2;
  }
  return child.status();
}

}  // namespace zt::support
