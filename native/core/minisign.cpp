/*
 * Parses minisign public keys and signature files and checks content against them. A signature
 * file carries two Ed25519 signatures: one over the content's BLAKE2b digest, one over the first
 * signature plus the trusted comment. Content can be fed to a Verifier in pieces, in order, and
 * finish() then gives the verdict on both signatures. Parsers and checks first make sure that
 * libsodium is initialised.
 */
#include "core/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace zt::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Result<void> sodium_ready() {
  // sodium_init() answers 1 when the library was already initialised, hence `>= 0`. The static
  // keeps the first outcome for the whole run, so a failure is not retried.
  static const bool ok = sodium_init() >= 0;
  if (!ok) return make_error("the signature library could not be initialised");
  return {};
}

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Strict standard Base64 with padding; nothing ignored.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::string_view what) {
  // Four characters carry three bytes; the extra 3 cover a length that is no multiple of four. 56
  // characters get 45 bytes of room for at most 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Because `end` is passed, libsodium can report success after stopping at a foreign character;
  // comparing `end` with the end of the text catches that.
  if (text.empty() ||
      sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return make_error(std::string(what) + " is not valid Base64");
  }
  out.resize(len);
  return out;
}

// Splits into lines on "\n", dropping a "\r" before it; a final newline adds no line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into `text`, which must outlive them. Empty lines inside the text count,
  // so callers that test the number of lines refuse them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Result<PublicKey> parse_key_line(std::string_view line) {
  auto bytes = decode_base64(trim(line), "the public key");
  if (!bytes) return Error{bytes.error()};
  const auto& b = bytes.value();
  // Two algorithm letters, eight bytes of key id, then the 32-byte key, which therefore starts at
  // offset 10.
  if (b.size() != 2 + 8 + 32) return make_error("the public key has the wrong length");
  if (b[0] != 'E' || b[1] != 'd') return make_error("the public key is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), b.data() + 2, 8);
  std::memcpy(key.key.data(), b.data() + 10, 32);
  return key;
}

bool verify_ed25519(const std::uint8_t* sig, const std::uint8_t* msg, std::size_t len, const PublicKey& key) {
  return crypto_sign_verify_detached(sig, msg, len, key.key.data()) == 0;
}

}  // namespace

// Takes three forms: the two-line key file, its bare second line, or the whole file as one Base64
// line. The prefix is tested first because a key file's plain text would not decode as Base64.
Result<PublicKey> parse_public_key(std::string_view text) {
  if (auto r = sodium_ready(); !r) return Error{r.error()};
  text = trim(text);
  if (text.empty()) return make_error("no public key is set");
  if (text.starts_with(kUntrustedPrefix)) {
    auto lines = lines_of(text);
    if (lines.size() != 2) return make_error("the public key file must have two lines");
    return parse_key_line(lines[1]);
  }
  // The key line's 42 bytes make 42 / 3 * 4 = 56 Base64 characters, without padding.
  if (text.size() == 56) return parse_key_line(text);  // the bare key line
  auto file = decode_base64(text, "the public key");
  if (!file) return Error{file.error()};
  const std::string decoded(file.value().begin(), file.value().end());
  if (!decoded.starts_with(kUntrustedPrefix)) {
    return make_error("the public key is neither a minisign key nor a Base64 key file");
  }
  // The decoded text starts with the prefix, so this call takes the first branch and goes no
  // deeper.
  return parse_public_key(decoded);
}

Result<Signature> parse_signature(std::string_view minisig_text) {
  if (auto r = sodium_ready(); !r) return Error{r.error()};
  auto lines = lines_of(minisig_text);
  // The text is not trimmed as a whole: one final newline is fine, but a blank line after it makes
  // five lines and is refused.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return make_error("the signature is not a minisign signature file");
  }
  auto sig_bytes = decode_base64(trim(lines[1]), "the signature");
  if (!sig_bytes) return Error{sig_bytes.error()};
  const auto& b = sig_bytes.value();
  if (b.size() != 2 + 8 + 64) return make_error("the signature has the wrong length");
  // "Ed" marks a signature over the content itself, "ED" one over its digest. Verifier computes
  // only the digest, so it could not check the first kind.
  if (b[0] == 'E' && b[1] == 'd') {
    return make_error("the signature is a legacy (non-prehashed) signature, which is not accepted");
  }
  if (b[0] != 'E' || b[1] != 'D') return make_error("the signature uses an unknown algorithm");
  Signature sig;
  std::memcpy(sig.key_id.data(), b.data() + 2, 8);
  std::memcpy(sig.signature.data(), b.data() + 10, 64);
  // Kept byte for byte after the prefix, spaces included, because the global signature covers
  // exactly these bytes.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = decode_base64(trim(lines[3]), "the signature's global signature");
  if (!global) return Error{global.error()};
  if (global.value().size() != 64) {
    return make_error("the signature's global signature has the wrong length");
  }
  std::memcpy(sig.global_signature.data(), global.value().data(), 64);
  return sig;
}

Result<Signature> parse_signature_base64(std::string_view base64) {
  auto text = decode_base64(trim(base64), "the signature");
  if (!text) return Error{text.error()};
  return parse_signature(std::string_view(reinterpret_cast<const char*>(text.value().data()), text.value().size()));
}

std::string key_id_hex(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string out;
  char digits[3];
  // Starts at the last byte, the most significant one: the bytes 01 02 03 04 05 06 07 08 print as
  // "0807060504030201".
  for (int i = 7; i >= 0; --i) {
    std::snprintf(digits, sizeof digits, "%02X", id[static_cast<std::size_t>(i)]);
    out += digits;
  }
  return out;
}

Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig) {
  if (auto r = sodium_ready(); !r) return r;
  // The id only tells which key was meant, and comparing it first gives a clearer message for a
  // wrong key. The proof is the signature check below.
  if (sig.key_id != key.key_id) {
    return make_error("the signature was made with key " + key_id_hex(sig.key_id) + ", not with the trusted key " +
                      key_id_hex(key.key_id));
  }
  // The signed message is the 64 signature bytes followed by the comment, which ties the comment
  // to this one signature.
  std::vector<std::uint8_t> signed_part(sig.signature.begin(), sig.signature.end());
  signed_part.insert(signed_part.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!verify_ed25519(sig.global_signature.data(), signed_part.data(), signed_part.size(), key)) {
    return make_error("the signature's trusted comment does not verify");
  }
  return {};
}

// Reads "name:value" words separated by spaces or tabs. "file:a:b size:5 size:9 x" gives file =
// "a:b" and size = "5": the first colon splits, the first of two equal names stays, and a word
// without a name and colon is skipped.
std::map<std::string, std::string, std::less<>> comment_fields(std::string_view comment) {
  std::map<std::string, std::string, std::less<>> fields;
  while (!comment.empty()) {
    const auto start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const auto end = comment.find_first_of(" \t");
    const std::string_view word = comment.substr(0, end);
    if (auto colon = word.find(':'); colon != std::string_view::npos && colon > 0) {
      fields.emplace(std::string(word.substr(0, colon)), std::string(word.substr(colon + 1)));
    }
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end);
  }
  return fields;
}

struct Verifier::State {
  crypto_generichash_state hash;  // first: it is the most aligned
  PublicKey key;
  Signature sig;
  bool hashing = false;  // the hash state is initialised
};

// A constructor has no Result to return, so a failed start leaves `hashing` false and finish()
// reports it.
Verifier::Verifier(const PublicKey& key, const Signature& sig) : m_state(std::make_unique<State>()) {
  m_state->key = key;
  m_state->sig = sig;
  if (sodium_ready()) {
    // No key is given, so this is a plain hash, at the longest digest length (64 bytes); finish()
    // must ask for the same length.
    m_state->hashing = crypto_generichash_init(&m_state->hash, nullptr, 0, crypto_generichash_BYTES_MAX) == 0;
  }
}

Verifier::~Verifier() = default;

// Pieces must come in file order, but their sizes do not matter. Without a running hash, as after
// a completed digest, the bytes are ignored.
void Verifier::update(std::span<const std::uint8_t> bytes) {
  if (m_state->hashing) crypto_generichash_update(&m_state->hash, bytes.data(), bytes.size());
}

Result<void> Verifier::finish() {
  // Checks the key id and the comment before the digest is closed, so a failure here leaves the
  // hash running.
  if (auto r = verify_trusted_comment(m_state->key, m_state->sig); !r) return r;
  if (!m_state->hashing) return make_error("the file's digest could not be computed");
  std::uint8_t digest[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&m_state->hash, digest, sizeof digest);
  // A finalised hash state cannot be continued; clearing the flag makes a second finish() return
  // an error instead of reusing it.
  m_state->hashing = false;
  if (!verify_ed25519(m_state->sig.signature.data(), digest, sizeof digest, m_state->key))
    return make_error("the downloaded file does not match its signature");
  return {};
}

// For content held in memory as a whole; it takes the same path as content that arrives in pieces.
Result<void> verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> content) {
  Verifier v(key, sig);
  v.update(content);
  return v.finish();
}

}  // namespace zt::minisign
