// Stands in for libcurl in the transport's tests: it goes by libcurl's soname (tests/CMakeLists.txt
// sets it) and has none of libcurl's functions, so a process that loads it first has a libcurl that
// can't be used.
extern "C" int corvantis_curl_stub() { return 0; }
