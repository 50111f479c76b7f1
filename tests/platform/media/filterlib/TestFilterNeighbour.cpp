// The library that the "neighbour" test filter library needs beside it.
extern "C" __attribute__((visibility("default"))) int test_filter_neighbour_answer() { return 42; }
