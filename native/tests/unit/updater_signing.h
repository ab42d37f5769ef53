// Signs with the committed test key, as minisign would: the tests build
// forged releases (another platform's file, a relabelled signature) with it.
// test.key was made without a password, so its secret key lies in the clear.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "updater_test_support.h"

namespace zt::testing {

inline std::vector<std::uint8_t> decode_base64(const std::string& text) {
  std::vector<std::uint8_t> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    ADD_FAILURE() << "not Base64: " << text;
  }
  out.resize(len);
  return out;
}

inline std::string as_text(const std::uint8_t* bytes, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

// The release file's BLAKE2b-512 digest: what a prehashed signature signs.
inline std::string blake2b_512(const std::string& content) {
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                     content.size(), nullptr, 0);
  return as_text(digest.data(), digest.size());
}

// A prehashed .minisig text for `content` with `trusted_comment`, made with
// the test key.
inline std::string sign_with_test_key(const std::string& content, const std::string& trusted_comment) {
  EXPECT_GE(sodium_init(), 0);
  const std::string key_file = fixture("test.key");
  const std::string key_line =
      key_file.substr(key_file.find('\n') + 1, key_file.find('\n', key_file.find('\n') + 1) - key_file.find('\n') - 1);
  // "Ed", KDF "\0\0" (none), checksum "B2", salt 32, opslimit 8, memlimit 8,
  // then key id 8, secret key 64, checksum 32.
  const auto sk_file = decode_base64(key_line);
  EXPECT_EQ(sk_file.size(), 158u);
  EXPECT_TRUE(sk_file.size() == 158 && sk_file[2] == 0 && sk_file[3] == 0) << "test.key must be unencrypted";
  if (sk_file.size() != 158) return {};
  const std::uint8_t* key_id = sk_file.data() + 54;
  const std::uint8_t* secret = sk_file.data() + 62;

  const std::string digest = blake2b_512(content);
  std::array<std::uint8_t, crypto_sign_BYTES> file_sig{};
  crypto_sign_detached(file_sig.data(), nullptr, reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size(),
                       secret);
  std::string sig_line = "ED" + as_text(key_id, 8) + as_text(file_sig.data(), file_sig.size());
  std::string global_input = as_text(file_sig.data(), file_sig.size()) + trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global_input.data()),
                       global_input.size(), secret);
  return "untrusted comment: signature from the test key\n" + base64(sig_line) +
         "\ntrusted comment: " + trusted_comment + "\n" + base64(as_text(global.data(), global.size())) + "\n";
}

// The trusted comment scripts/sign-release writes.
inline std::string release_comment(const std::string& file, const std::string& version) {
  return "timestamp:1765000000\tfile:" + file + "\tversion:" + version;
}

// The committed prehashed signature with its algorithm label changed to the
// legacy "Ed": every signed byte is unchanged.
inline std::string relabelled_as_legacy(const std::string& minisig) {
  const auto nl = minisig.find('\n');
  const auto end = minisig.find('\n', nl + 1);
  auto bytes = decode_base64(minisig.substr(nl + 1, end - nl - 1));
  EXPECT_TRUE(bytes.size() == 74 && bytes[1] == 'D');
  bytes[1] = 'd';
  return minisig.substr(0, nl + 1) + base64(as_text(bytes.data(), bytes.size())) + minisig.substr(end);
}

}  // namespace zt::testing
