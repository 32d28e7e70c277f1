// Stands in for libcrypto in the signer's tests: it goes by libcrypto's soname (tests/CMakeLists.txt
// sets it) and has none of libcrypto's functions, so a process that loads it first has a libcrypto
// that can't be used.
extern "C" int corvantis_crypto_stub() { return 0; }
