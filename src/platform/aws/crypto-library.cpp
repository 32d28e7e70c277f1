// libcrypto opened at the first signing, and the forwarders of the digest and HMAC functions.

#include "platform/aws/crypto-library.hpp"

#ifdef CORVANTIS_CRYPTO_AT_RUN_TIME

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "common/dynamic-library.hpp"

namespace corvantis::platform::aws {
namespace {

// Every function of libcrypto that the signer calls. Its calls resolve to the functions of the
// same names defined below, which forward to the library through this table. A signer that calls
// one more leaves it undefined, and the program no longer links: add it here.
#define CORVANTIS_CRYPTO_FUNCTIONS(X) X(EVP_Digest) X(EVP_md5) X(EVP_sha256) X(HMAC) X(SHA256)

CORVANTIS_LIBRARY_TABLE(CryptoApi, CORVANTIS_CRYPTO_FUNCTIONS);

// The library, opened at the first call.
const common::RunTimeLibrary<CryptoApi>& State() {
  return common::OpenAtFirstUse<CryptoApi>(CORVANTIS_CRYPTO_SONAME);
}

// The table for a forwarder: nothing is signed or digested before `LoadCryptoLibrary` succeeded.
const CryptoApi& Loaded() { return State().Functions(); }

}  // namespace

common::Failure LoadCryptoLibrary() { return State().Check("aws: the cryptography library can't be loaded: "); }

}  // namespace corvantis::platform::aws

using corvantis::platform::aws::Loaded;

// The forwarders, each with the signature of its declaration in OpenSSL's headers.
extern "C" {
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
  return Loaded().EVP_Digest(data, count, md, size, type, impl);
}
const EVP_MD* EVP_md5(void) { return Loaded().EVP_md5(); }
const EVP_MD* EVP_sha256(void) { return Loaded().EVP_sha256(); }
unsigned char* HMAC(const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data, size_t data_len,
                    unsigned char* md, unsigned int* md_len) {
  return Loaded().HMAC(evp_md, key, key_len, data, data_len, md, md_len);
}
unsigned char* SHA256(const unsigned char* d, size_t n, unsigned char* md) { return Loaded().SHA256(d, n, md); }
}

#else

namespace corvantis::platform::aws {

// libcrypto is linked.
common::Failure LoadCryptoLibrary() { return {}; }

}  // namespace corvantis::platform::aws

#endif
