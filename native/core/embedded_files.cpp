/*
 * Finds packed files by path, inflates them on request and derives a MIME type from a path's
 * ending. Reading goes through the same lookup as find(), then decompresses into a new string on
 * each call, so nothing is cached.
 */
#include "core/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace zt {

const EmbeddedFile* ShellFiles::find(std::string_view path) const {
  // The generator writes the table sorted by path.
  auto it = std::lower_bound(m_files.begin(), m_files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // The search stops at the first path not less than the wanted one, which may belong to another
  // file.
  if (it == m_files.end() || it->path != path) return nullptr;
  return &*it;
}

Result<std::string> ShellFiles::read(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (!file) return make_error("no embedded file " + std::string(path));
  std::string out(file->original_size, '\0');
  // Goes in as the room in `out` and comes back as the bytes written, so an entry that inflates to
  // fewer bytes than recorded is refused too.
  std::size_t decoded = out.size();
  auto status =
      BrotliDecoderDecompress(file->compressed_size, file->data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file->original_size) {
    return make_error("embedded file " + std::string(path) + " is damaged");
  }
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view ext, mime;
  };
  static constexpr Entry kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"},  {".png", "image/png"},       {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".ico", "image/x-icon"},   {".webp", "image/webp"},     {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".txt", "text/plain"},
  };
  // The dot is part of each ending, so "main.mjs" does not match ".js". Letter case counts:
  // "A.PNG" gets the fallback.
  for (const Entry& e : kTypes) {
    if (path.ends_with(e.ext)) return e.mime;
  }
  return "application/octet-stream";
}

}  // namespace zt
