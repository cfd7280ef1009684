// A program without the platform's main (as a test or tool may be): loads
// testmod, leaves it loaded and ends through exit().
#include <cstdlib>

#include <nt/kernel.h>

int main() { return LoadLibraryW(u"testmod.dll") ? EXIT_SUCCESS : EXIT_FAILURE; }
