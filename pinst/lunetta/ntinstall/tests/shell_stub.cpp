// Nothing but a module of the shell's name: the installer only asks whether
// a library of that name is loaded.
extern "C" __attribute__((visibility("default"))) int ShellPresent() { return 1; }
