// A module without a DllMain.
extern "C" __attribute__((visibility("default"))) int plainmod_value() { return 7; }
