// rescomp SOURCE CONTAINER: compiles resource source text into a container.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "rescomp.h"

// Reads the whole source into memory, parses it into a resource list and serialises that list
// before the output file is opened, so a source error leaves an existing container untouched. The
// exit status is 2 for wrong usage and 1 when reading, compiling or writing fails.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rescomp SOURCE CONTAINER\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rescomp: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string source = argv[1];
  size_t slash = source.find_last_of('/');
  // Paths inside the source are resolved against its own folder, not the working directory:
  // "res/app.rc" gives "res" and a bare "app.rc" gives ".".
  std::string baseDir = slash == std::string::npos ? "." : source.substr(0, slash);
  std::vector<rescomp::Resource> resources;
  std::vector<uint8_t> container;
  std::string error;
  if (!rescomp::Parse(text, baseDir, &resources, &error) || !rescomp::Write(std::move(resources), &container, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(container.data()), std::streamsize(container.size()));
  if (!out.good()) {
    std::fprintf(stderr, "rescomp: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
