#include "platform/aws/crypto-library.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/aws/signer.hpp"
#include "support/fresh-process.hpp"

// This executable is built with the functions the Release converter calls libcrypto through, and
// without libcrypto itself (tests/CMakeLists.txt): every digest below goes through them.

namespace corvantis::platform::aws {
namespace {

using testing::ExpectStepsInFreshProcess;

std::string Loaded() {
  return dlopen(CORVANTIS_CRYPTO_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr ? "loaded" : "not loaded";
}

std::string LoadText() {
  const common::Failure failure = LoadCryptoLibrary();
  return failure ? failure.Text() : "ok";
}

std::string SignSteps() {
  std::string steps = "before: " + Loaded() + "\n";
  steps += "load: " + LoadText() + "\n";
  steps += "after: " + Loaded() + "\n";
  steps += "sha256: " + Sha256Hex("Welcome to Amazon S3.") + "\n";
  steps += "md5: " + Md5Base64("Welcome to Amazon S3.") + "\n";
  // AWS's published presign example: four HMACs for the key, one for the signature.
  RequestToSign request{"GET", "examplebucket.s3.amazonaws.com", "/test.txt", {}, {}, ""};
  const Credentials example{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", ""};
  const auto time = std::chrono::system_clock::from_time_t(1369353600);  // 2013-05-24T00:00:00Z
  steps += "presigned: " + PresignRequest(request, example, {"us-east-1", "s3"}, time, 86400) + "\n";
  return steps;
}

TEST(CryptoLibrary, LibcryptoIsOpenedAtTheFirstSignatureAndDigestsThroughTheSameFunctions) {
  ExpectStepsInFreshProcess(SignSteps,
                            "before: not loaded\n"
                            "load: ok\n"
                            "after: loaded\n"
                            "sha256: 44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072\n"
                            "md5: 1EfQ6PKJ8WoS/2AnznfCWA==\n"
                            "presigned: aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404\n");
}

// The stand-in is loaded first, so the signer finds it under libcrypto's name.
std::string StandInSteps() {
  if (dlopen(CORVANTIS_CRYPTO_STUB, RTLD_NOW | RTLD_LOCAL) == nullptr) return std::string("no stand-in: ") + dlerror();
  return "first: " + LoadText() + "\nsecond: " + LoadText() + "\n";
}

TEST(CryptoLibrary, ALibcryptoWithoutItsFunctionsFailsEverySignature) {
  const std::string want =
      "aws: the cryptography library can't be loaded: " CORVANTIS_CRYPTO_STUB ": undefined symbol: EVP_Digest";
  ExpectStepsInFreshProcess(StandInSteps, "first: " + want + "\nsecond: " + want + "\n");
}

}  // namespace
}  // namespace corvantis::platform::aws
