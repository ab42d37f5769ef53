/*
 * Replaces a program's file on disk by way of a staged copy in the same folder. create opens the
 * staging file, write appends to it, and commit makes it executable, keeps the current program as
 * ".old" and renames the staged file over the program. An object destroyed before a successful
 * commit removes its staging file. The free functions identify a file, clear what interrupted runs
 * left behind, and tell whether an install is per-user or belongs to the system.
 */
#include "core/self_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zt {
namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

StagedExecutable::StagedExecutable(std::filesystem::path executable, std::filesystem::path temp, int fd)
    : m_executable(std::move(executable)), m_temp(std::move(temp)), m_fd(fd) {}

// The source is left with no descriptor and marked committed, so its destructor neither closes the
// file nor deletes the one that now belongs to the new object.
StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : m_executable(std::move(other.m_executable)),
      m_temp(std::move(other.m_temp)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_committed(std::exchange(other.m_committed, true)) {}

StagedExecutable::~StagedExecutable() { discard(); }

// Can be called repeatedly: the descriptor is reset once closed, and m_committed also serves to
// say that no staging file is left to remove.
void StagedExecutable::discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_committed && !m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_committed = true;
  }
}

Result<StagedExecutable> StagedExecutable::create(const std::filesystem::path& executable) {
  struct stat st {};
  if (::stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return make_error("the program's file " + executable.string() + " cannot be found");
  }
  // Staging beside the program keeps the final rename within one folder, since rename cannot cross
  // file systems. For "app" the pattern is ".app.update-XXXXXX", and mkostemp overwrites the X
  // characters in this string, which then holds the real name.
  std::string pattern = (executable.parent_path() / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    return make_error("cannot create a file in " + executable.parent_path().string() + ": " + errno_text());
  }
  return StagedExecutable(executable, pattern, fd);
}

Result<void> StagedExecutable::write(std::span<const std::uint8_t> bytes) {
  if (m_fd < 0) return make_error("the update file is closed");
  while (!bytes.empty()) {
    // A write may take fewer bytes than offered, so the loop continues with the rest; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error("cannot write the update file: " + errno_text());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Works once. After the descriptor is closed a failure cannot be retried on this object, but until
// the last rename succeeds the program's name still refers to the current file, and the destructor
// removes the staged one.
Result<void> StagedExecutable::commit() {
  if (m_fd < 0 || m_committed) return make_error("the update file is closed");
  struct stat st {};
  if (::stat(m_executable.c_str(), &st) != 0) {
    return make_error("the program's file has gone: " + errno_text());
  }
  // mkostemp creates the file for its owner only, so the program's permission bits are copied and
  // owner access is added: 0555 becomes 0755. The mask drops set-user-ID, set-group-ID and sticky
  // bits.
  const mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR | S_IXUSR;
  if (::fchmod(m_fd, mode) != 0) return make_error("cannot make the update executable: " + errno_text());
  // The content must reach the disk before the rename, or a crash could leave the program's name
  // on an incomplete file.
  if (::fsync(m_fd) != 0) return make_error("cannot save the update file: " + errno_text());
  ::close(m_fd);
  m_fd = -1;

  // Keep the current program as "<name>.old": a hard link made under a
  // temporary name and renamed, so an earlier .old is only replaced whole.
  const std::filesystem::path old_path = m_executable.string() + ".old";
  // link refuses an existing target, so a name left by an interrupted run is cleared first.
  const std::filesystem::path old_temp = m_executable.string() + ".old-new";
  ::unlink(old_temp.c_str());
  if (::link(m_executable.c_str(), old_temp.c_str()) != 0) {
    return make_error("cannot keep the current program as " + old_path.string() + ": " + errno_text());
  }
  if (::rename(old_temp.c_str(), old_path.c_str()) != 0) {
    // The text is taken before unlink, which may change errno.
    const std::string why = errno_text();
    ::unlink(old_temp.c_str());
    return make_error("cannot keep the current program as " + old_path.string() + ": " + why);
  }
  // The rename swaps the name in one step, so there is no moment without a program file. The old
  // content lives on through the ".old" link.
  if (::rename(m_temp.c_str(), m_executable.c_str()) != 0) {
    return make_error("cannot put the update in place: " + errno_text());
  }
  m_committed = true;
  // Syncing the folder makes the new directory entries themselves durable.
  const int dir = ::open(m_executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // the rename is done; a failed folder sync changes nothing for this run
    ::close(dir);
  }
  return {};
}

// Follows symbolic links, so the identity is that of the target. Times are joined into
// nanoseconds: 2 s and 5 ns give 2000000005. The change time also moves when a file is rewritten
// and its modification time is set back.
Result<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return make_error("cannot read " + path.string() + ": " + errno_text());
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// Returns the names actually deleted; a folder that cannot be read ends the scan without an error.
// The ".old" copy is kept. A staging file still being written matches too, so this must not run
// during an update of the same program.
std::vector<std::string> remove_staged_leftovers(const std::filesystem::path& executable) {
  const std::string name = executable.filename().string();
  const std::string staged_prefix = "." + name + ".update-";
  const std::string old_new = name + ".old-new";
  std::vector<std::string> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(executable.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // mkostemp's six characters after the prefix, nothing else.
    const bool staged = entry.size() == staged_prefix.size() + 6 && entry.starts_with(staged_prefix);
    if (!staged && entry != old_new) continue;
    struct stat st {};
    // lstat does not follow links, so a symbolic link or folder with a matching name is left
    // alone.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) removed.push_back(entry);
  }
  return removed;
}

InstallKind classify_install(const std::filesystem::path& executable, bool folder_writable) {
  if (!folder_writable) return InstallKind::kSystem;
  static constexpr std::array<std::string_view, 8> kSystemFolders = {"/usr/",   "/bin/", "/sbin/", "/lib/",
                                                                     "/lib64/", "/opt/", "/snap/", "/nix/store/"};
  // Normalising resolves ".." by text alone, so "/home/../usr/bin/app" counts as "/usr/bin/app".
  // The trailing slash in each prefix keeps "/usrdata/app" from matching "/usr/".
  const std::string path = executable.lexically_normal().string();
  for (std::string_view folder : kSystemFolders) {
    if (path.starts_with(folder)) return InstallKind::kSystem;
  }
  return InstallKind::kPerUser;
}

// The kernel's link for the calling process gives the path, independent of argv[0] and the working
// directory.
Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("cannot find the program's own file: " + ec.message());
  return path;
}

// Creating or renaming entries in a folder needs both write and search permission. A missing
// folder gives false.
bool folder_is_writable(const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace zt
