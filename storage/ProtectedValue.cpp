/*
 * Stores password settings encrypted with AES-256-GCM under a key that HKDF-SHA256 derives from
 * the trimmed machine identity file, and reads them back. ProtectValue draws a fresh random nonce
 * per call and emits the marker plus Base64 of nonce, ciphertext and tag; UnprotectValue reverses
 * each step and turns every failure into an empty string. The key is derived again on each call,
 * so a changed or unreadable identity file makes earlier values read as empty.
 */
#include "ProtectedValue.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "TextUtils.h"

namespace {

// A 32-byte key for AES-256, the 12-byte nonce GCM takes directly and a 16-byte tag, so a stored
// blob holds at least 28 bytes.
constexpr size_t kKeyLen = 32, kNonceLen = 12, kTagLen = 16;
constexpr std::string_view kContext = "Halvorix protected setting v1";

std::string ReadMachineId() {
  std::ifstream in(MachineIdFile(), std::ios::binary);
  std::ostringstream buf;
  if (in) buf << in.rdbuf();
  std::string id = Trim(buf.str());
  // Trimming drops blanks such as the file's final newline; a missing or blank file throws instead
  // of yielding a key from empty input.
  if (id.empty()) throw std::runtime_error("Cannot read the machine identity from " + MachineIdFile());
  return id;
}

std::string DeriveKey() {
  std::string ikm = ReadMachineId();
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                    EVP_PKEY_CTX_free);
  std::string key(kKeyLen, '\0');
  size_t len = kKeyLen;
  // No salt is set, so the key depends only on the identity text and the info string; any failing
  // step, or a length other than 32, throws.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), reinterpret_cast<const unsigned char*>(ikm.data()),
                                 static_cast<int>(ikm.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(kContext.data()),
                                  static_cast<int>(kContext.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(key.data()), &len) <= 0 || len != kKeyLen)
    throw std::runtime_error("Cannot derive the protection key");
  return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string MachineIdFile() {
  // A non-empty environment variable wins; the dbus path is the fallback without any check that it
  // exists.
  if (const char* env = std::getenv("HALVORIX_MACHINE_ID_FILE"); env && *env) return env;
  std::ifstream probe("/etc/machine-id");
  if (probe.good()) return "/etc/machine-id";
  return "/var/lib/dbus/machine-id";
}

std::string Base64Encode(std::string_view bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes: 5 bytes give 9, and the 8 returned characters remain.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  std::string buf(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(buf.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() > 1 && text[text.size() - 2] == '=') --len;
  buf.resize(len);
  out = std::move(buf);
  return true;
}

std::string ProtectValue(std::string_view plain) {
  // An empty password stays empty without deriving a key, so blank settings need no machine
  // identity.
  if (plain.empty()) return "";
  std::string key = DeriveKey();
  unsigned char nonce[kNonceLen];
  if (RAND_bytes(nonce, kNonceLen) != 1) throw std::runtime_error("Cannot protect a password: no random source");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // GCM adds no padding, so the ciphertext is as long as the plaintext: "abc" gives 12 + 3 + 16 =
  // 31 bytes, 44 Base64 characters.
  std::string blob(kNonceLen + plain.size() + kTagLen, '\0');
  std::copy(nonce, nonce + kNonceLen, blob.begin());
  int len = 0, fin = 0;
  auto* ct = reinterpret_cast<unsigned char*>(blob.data() + kNonceLen);
  // The nonce length is set before key and nonce are given; the tag is fetched after the final
  // call and written right behind the ciphertext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), ct + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, ct + plain.size()) != 1)
    throw std::runtime_error("Cannot protect a password");
  return std::string(kProtectedMarker) + Base64Encode(blob);
}

std::string UnprotectValue(std::string_view stored) {
  if (!StartsWith(stored, kProtectedMarker)) return std::string(stored);
  std::string blob;
  // Malformed Base64 or a blob too short for nonce and tag reads as empty.
  if (!Base64Decode(stored.substr(kProtectedMarker.size()), blob) || blob.size() < kNonceLen + kTagLen) return "";
  try {
    std::string key = DeriveKey();
    const size_t ctLen = blob.size() - kNonceLen - kTagLen;
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    auto* ct = nonce + kNonceLen;
    auto* tag = ct + ctLen;
    std::string plain(ctLen, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, fin = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The expected tag must be set before EVP_DecryptFinal_ex, which fails when data or tag was
    // altered or the key differs; the partly filled buffer is then discarded.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &len, ct, static_cast<int>(ctLen)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + len, &fin) != 1)
      return "";
    return plain;
  } catch (const std::exception&) {
    return "";
  }
}
