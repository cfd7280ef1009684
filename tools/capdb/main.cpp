// capdb: compiles a model's capability source into the binary capability
// file and checks binary files.
//   capdb compile SOURCE OUTPUT   (the output is checked before it is kept)
//   capdb check FILE
//   capdb install FILE NAME      (into the machine of BREVANT_ROOT)
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include <plat/root.h>

#include "image_writer.h"
#include "model_install.h"
#include "model_source.h"
#include "validator.h"

namespace {

// The whole file; false with the reason printed ("PATH: is a directory").
bool ReadAll(const char* path, std::string& out) {
  struct stat st {};
  const char* problem = nullptr;
  if (::stat(path, &st) != 0) problem = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) problem = "is a directory";
  if (!problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) problem = std::strerror(errno);
    // A read error inside the stream's buffer throws rather than failing.
    try {
      if (in) out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) problem = "cannot read";
    } catch (const std::exception&) {
      problem = "cannot read";
    }
  }
  if (!problem && out.empty()) problem = "is empty";
  if (problem) std::fprintf(stderr, "%s: %s\n", path, problem);
  return problem == nullptr;
}

int Report(const char* path, const capdb::Bytes& image) {
  auto problems = capdb::Validate(image);
  for (auto& p : problems) std::fprintf(stderr, "%s: %s\n", path, p.c_str());
  return problems.empty() ? 0 : 1;
}

int Compile(const char* source, const char* output) {
  std::string text, error;
  if (!ReadAll(source, text)) return 2;
  auto model = capdb::ParseModelSource(text, error);
  if (!model) {
    std::fprintf(stderr, "%s: %s\n", source, error.c_str());
    return 1;
  }
  auto image = capdb::BuildImage(*model, error);
  if (!image) {
    std::fprintf(stderr, "%s: %s\n", source, error.c_str());
    return 1;
  }
  if (Report(source, *image)) return 1;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image->data()), std::streamsize(image->size()));
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write\n", output);
    return 2;
  }
  return 0;
}

int Check(const char* path) {
  std::string text;
  if (!ReadAll(path, text)) return 2;
  return Report(path, capdb::Bytes(text.begin(), text.end()));
}

int Install(const char* path, const char* name) {
  std::string text, error;
  if (!ReadAll(path, text)) return 2;
  // Installing a model sets a machine up: the one case that may make the root.
  if (!plat::root::Create()) {
    std::fprintf(stderr, "capdb: %s\n", plat::root::Problem().c_str());
    return 2;
  }
  if (!capdb::InstallModel(capdb::Bytes(text.begin(), text.end()), name, error)) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "compile" && argc == 4) return Compile(argv[2], argv[3]);
  if (mode == "check" && argc == 3) return Check(argv[2]);
  if (mode == "install" && argc == 4) return Install(argv[2], argv[3]);
  std::fprintf(stderr, "usage: capdb compile SOURCE OUTPUT | capdb check FILE | capdb install FILE NAME\n");
  return 2;
}
