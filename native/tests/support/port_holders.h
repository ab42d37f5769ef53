// Which processes hold the sockets of a local TCP port, read from /proc. Lets
// a test check that a server's sockets stay in its own process and are not
// inherited by the child processes it starts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace zt::test {

// Inodes of the sockets whose local port is `port`: a listener on it and the
// connections that listener accepted (not the clients connected to it).
inline std::set<std::string> socket_inodes_on_port(std::uint16_t port) {
  std::set<std::string> inodes;
  for (const char* table_path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(table_path);
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
      // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
      std::istringstream fields(line);
      std::string skip, local, inode;
      fields >> skip >> local;
      for (int i = 0; i < 7; ++i) fields >> skip;
      fields >> inode;
      std::size_t colon = local.rfind(':');
      if (colon == std::string::npos || inode.empty() || inode == "0") continue;  // TIME_WAIT
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
    }
  }
  return inodes;
}

// Ids of the processes, among those this user may inspect, that have a
// descriptor on one of the sockets in `inodes`.
inline std::set<pid_t> processes_holding(const std::set<std::string>& inodes) {
  namespace fs = std::filesystem;
  std::set<pid_t> holders;
  std::error_code ec;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", ec)) {
    const std::string name = process.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    try {
      for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd")) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(fd.path(), link_ec).string();
        std::string_view link(target);
        if (link_ec || !link.starts_with("socket:[") || !link.ends_with("]")) continue;
        if (inodes.contains(std::string(link.substr(8, link.size() - 9)))) {
          holders.insert(static_cast<pid_t>(std::stol(name)));
        }
      }
    } catch (const fs::filesystem_error&) {
      // Another user's process, or one that ended while it was being read.
    }
  }
  return holders;
}

}  // namespace zt::test
