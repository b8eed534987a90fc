// A library with nothing but a resource image and one exported symbol, so
// that tests can find its file through the symbol's address.
extern "C" __attribute__((visibility("default"))) int qv_restest_anchor() { return 42; }
