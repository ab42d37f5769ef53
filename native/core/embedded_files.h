// The shell's files, packed into the executable at build time: each one
// Brotli-compressed, keyed by its path relative to shell/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zt {

struct EmbeddedFile {
  std::string_view path;  // e.g. "index.html", "modules/main.js"
  const std::uint8_t* data;
  std::size_t compressed_size;
  std::size_t original_size;
};

// Generated from shell/ by the build (zt_embed).
std::span<const EmbeddedFile> embedded_shell_files();

class ShellFiles {
 public:
  explicit ShellFiles(std::span<const EmbeddedFile> files) : m_files(files) {}
  const EmbeddedFile* find(std::string_view path) const;
  // The decompressed contents; an error for a missing or damaged entry.
  Result<std::string> read(std::string_view path) const;
  std::size_t size() const { return m_files.size(); }

 private:
  std::span<const EmbeddedFile> m_files;
};

// MIME type from the file name's extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace zt
