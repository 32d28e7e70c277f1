// Stands in for libzip in the archive reader's tests: it goes by libzip's soname (tests/CMakeLists.txt
// sets it) and has none of libzip's functions, so a process that loads it first has a libzip that
// can't be used.
extern "C" int corvantis_zip_stub() { return 0; }
