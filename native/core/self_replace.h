// Replacing the program's executable with a new file, safely:
//   1. the new content goes into a temporary file in the executable's folder
//      (same file system, so the final rename is atomic);
//   2. commit() gives it the old file's permissions plus the owner's execute
//      bit, syncs it, keeps the old executable as "<name>.old", renames the
//      new file over the executable and syncs the folder.
// Until the last rename the installed program is untouched; a staged file that
// is never committed is removed. Nothing here runs the new file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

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
