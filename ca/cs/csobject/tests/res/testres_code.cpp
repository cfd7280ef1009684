// The one entry point of the test resource library.
extern "C" __attribute__((visibility("default"))) int cstestres_value() { return 42; }
