// Replacing the program's executable with a new file, safely:
//   1. the new content goes into a temporary file in the executable's folder
//      (same file system, so the final rename is atomic);
//   2. commit() gives it the old file's permissions plus the owner's execute
//      bit, syncs it, keeps the old executable as "<name>.old", renames the
//      new file over the executable and syncs the folder.
// Until the last rename the installed program is untouched; a staged file that
// is never committed is removed, and remove_staged_leftovers() removes what an
// install cut short (a crash, a power cut) left behind. Nothing here runs the
// new file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace zt {

class StagedExecutable {
 public:
  static Result<StagedExecutable> create(const std::filesystem::path& executable);

  StagedExecutable(StagedExecutable&& other) noexcept;
  StagedExecutable& operator=(StagedExecutable&&) = delete;
  StagedExecutable(const StagedExecutable&) = delete;
  ~StagedExecutable();  // removes the temporary file unless committed

  Result<void> write(std::span<const std::uint8_t> bytes);
  Result<void> commit();

  const std::filesystem::path& temp_path() const { return m_temp; }

 private:
  StagedExecutable(std::filesystem::path executable, std::filesystem::path temp, int fd);
  void discard();

  std::filesystem::path m_executable;
  std::filesystem::path m_temp;
  int m_fd = -1;
  bool m_committed = false;
};

// Which file a path holds: a file replaced (renamed over, or rewritten in
// place) reads as another one.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
// Follows symbolic links; "/proc/self/exe" gives the file the running program
// was started from, even when its path now holds another one.
Result<FileIdentity> file_identity(const std::filesystem::path& path);

// Removes the staged files of an install that never finished, beside
// `executable`: ".<name>.update-XXXXXX" and "<name>.old-new". Answers the
// names removed.
std::vector<std::string> remove_staged_leftovers(const std::filesystem::path& executable);

// Where the program lives decides whether it may update itself. A per-user
// copy (its folder writable by the user, outside the system's folders) may;
// a system install belongs to the package manager and never does.
enum class InstallKind { kPerUser, kSystem };
InstallKind classify_install(const std::filesystem::path& executable, bool folder_writable);

// The running program's own file (symbolic links resolved).
Result<std::filesystem::path> running_executable();

// True when the current user may create files in `folder`.
bool folder_is_writable(const std::filesystem::path& folder);

}  // namespace zt
