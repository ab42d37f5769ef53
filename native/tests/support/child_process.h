// A child process watched from the GLib main loop, for the integration tests
// and the benchmark drivers: started when made, its exit collected by a child
// watch while the caller's main loop runs, and stopped (SIGTERM, then
// SIGKILL) if it still runs when the object goes.
#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

namespace zt::support {

class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH) with argv; `quiet` sends its output
  // to /dev/null.
  explicit ChildProcess(const std::vector<std::string>& argv, bool quiet = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid != 0; }
  // Why it did not start.
  const std::string& error() const { return m_error; }
  bool ended() const;
  // Its exit code, or 128 + the signal that ended it; -1 while it runs.
  int status() const;
  // Runs the main loop until it ends or `timeout_ms` pass; answers ended().
  bool wait(int timeout_ms, int tick_ms = 5);
  // Ends it (SIGTERM, SIGKILL after 5 s) and waits for it.
  void stop();

 private:
  struct Exit;
  GPid m_pid = 0;
  std::string m_error;
  // Shared with the child watch, which may fire after this object is gone.
  std::shared_ptr<Exit> m_exit;
};

// Runs argv to its end with the main loop running. Answers its status, -1
// when it cannot start (`error` says why) and -2 when it outlives
// `timeout_ms` (it is stopped).
int run_to_end(const std::vector<std::string>& argv, int timeout_ms, std::string* error = nullptr, int tick_ms = 5);

}  // namespace zt::support
