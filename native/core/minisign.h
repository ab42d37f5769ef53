// Minisign public keys and signatures, verified with libsodium.
//
// A signature file (".minisig") has four lines:
//   untrusted comment: <anything>
//   <Base64 of: algorithm "ED", 8-byte key id, 64-byte Ed25519 signature>
//   trusted comment: <text>
//   <Base64 of the 64-byte Ed25519 signature over (signature || text)>
// The file signature signs the file's BLAKE2b-512 digest ("prehashed"). The
// legacy form ("Ed", a signature over the file itself) is refused: the label
// is not covered by any signature, so a prehashed signature relabelled as
// legacy would vouch for a 64-byte file that is the release's digest.
// A public key is "Ed", the 8-byte key id and the 32-byte Ed25519 key, in
// Base64, normally on the second line of a two-line key file.
//
// A signature is good only when its key id is the key's, the global signature
// over the trusted comment verifies, and the file signature verifies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zt::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as minisign prints it ("RWQ..." on the key file's second line), the
// whole key file, or the Base64 of the whole key file on one line (the
// 152-character form the configuration holds).
Result<PublicKey> parse_public_key(std::string_view text);

// The text of a .minisig file.
Result<Signature> parse_signature(std::string_view minisig_text);

// The Base64 of a whole .minisig file (how release manifests carry it).
Result<Signature> parse_signature_base64(std::string_view base64);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_hex(const KeyId& id);

// Checks the key id and the global signature: after this, the trusted comment
// is known to come from the key's owner.
Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig);

// The "name:value" fields of a trusted comment, separated by spaces or tabs
// ("timestamp:1700000000\tfile:zentile version:1.2.0"). Words without a colon
// are ignored; a repeated name keeps its first value.
std::map<std::string, std::string, std::less<>> comment_fields(std::string_view comment);

// Streams a file's content through the signature check: only its digest is
// kept, so the file never has to sit in memory.
class Verifier {
 public:
  Verifier(const PublicKey& key, const Signature& sig);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // Key id, global signature and file signature; call once.
  Result<void> finish();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The whole check over bytes in memory.
Result<void> verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> content);

}  // namespace zt::minisign
