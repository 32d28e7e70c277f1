// Stands in for libpq in the database layer's tests: it goes by libpq's soname (tests/CMakeLists.txt
// sets it) and has none of libpq's functions, so a process that loads it first has a libpq that
// can't be used.
extern "C" int corvantis_pq_stub() { return 0; }
