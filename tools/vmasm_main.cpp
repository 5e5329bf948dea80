// vmasm: assembles a bytecode text into an archive of CODE, VARI, FUNC and SCPT.
//   vmasm <source.asm> -o <archive>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/archive_writer.h"
#include "tools/vmasm.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]) != "-o") {
    std::fprintf(stderr, "usage: vmasm <source.asm> -o <archive>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "vmasm: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  vmasm::Program program;
  std::string error;
  if (!vmasm::Assemble(text.str(), &program, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  lumarc::ArchiveWriter writer;
  writer.Header(lumarc::HeaderSpec{});
  vmasm::WriteChunks(program, &writer);
  writer.Strings();
  lumarc::BuiltArchive built;
  if (!writer.Build(&built, &error)) {
    std::fprintf(stderr, "vmasm: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
  if (!out) {
    std::fprintf(stderr, "vmasm: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
