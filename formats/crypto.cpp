/*
 * Wraps libcrypto for one-shot MD5, an incremental SHA-256 and AES-128-ECB. Any libcrypto failure
 * aborts the process instead of returning an error. Sha256 keeps its EVP_MD_CTX behind a void
 * pointer with its own deleter, and Final re-initialises the context so the object can be reused.
 */
#include "formats/crypto.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace formats {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::string AesEcb(const AesKey& key, std::string_view input, bool encrypt) {
  // Rounds the length up to whole 16-byte blocks and zero-fills the tail: 33 bytes become 48.
  const size_t length = (input.size() + 15) / 16 * 16;
  std::string padded(input);
  padded.resize(length, '\0');
  std::string out(length, '\0');
  // Empty input returns an empty string without creating a cipher context.
  if (length == 0) return out;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  int written = 0, tail = 0;
  // With valid arguments these calls cannot fail short of memory exhaustion.
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(length)) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail) != 1) {
    std::abort();
  }
  return out;
}

}  // namespace

Md5Digest Md5(std::string_view bytes) {
  Md5Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1) {
    std::abort();
  }
  return digest;
}

// The context is stored as void, so this deleter casts it back before freeing it.
void Sha256::ContextFree::operator()(void* ctx) const { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx)); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_.get()), EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_.get()), bytes.data(), bytes.size()) != 1) std::abort();
}

Sha256Digest Sha256::Final() {
  Sha256Digest digest{};
  unsigned int size = 0;
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_.get());
  // Re-initialising straight after the digest is what lets Update start a new message.
  if (EVP_DigestFinal_ex(ctx, digest.data(), &size) != 1 || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
  return digest;
}

Sha256Digest Sha256Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Final();
}

std::string AesEncryptEcb(const AesKey& key, std::string_view plain) {
  return AesEcb(key, plain, true);
}

std::string AesDecryptEcb(const AesKey& key, std::string_view cipher) {
  return AesEcb(key, cipher, false);
}

}  // namespace formats
