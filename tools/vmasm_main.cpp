// vmasm: assembles a bytecode text into an archive of CODE, VARI, FUNC and SCPT.
//   vmasm <source.asm> -o <archive>
//   vmasm <source.asm> -o <archive> -manifest <folder>   the folder's archive.txt, whose CODE,
//                                                        VARI, FUNC and SCPT chunks are supplied
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"
#include "tools/vmasm.h"

int main(int argc, char** argv) {
  const bool manifest = argc == 6 && std::string(argv[4]) == "-manifest";
  if ((argc != 4 && !manifest) || std::string(argv[2]) != "-o") {
    std::fprintf(stderr, "usage: vmasm <source.asm> -o <archive> [-manifest <folder>]\n");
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
  if (manifest) {
    const lumarc::ChunkSupplier supplier = [&program](const std::string& tag, lumarc::ArchiveWriter* w,
                                                      std::string* why) {
      if (vmasm::WriteChunk(program, tag, w)) return true;
      *why = "vmasm supplies only CODE, VARI, FUNC and SCPT, not " + tag;
      return false;
    };
    if (!lumarc::Manifest_Read(argv[5], &writer, &error, &supplier)) {
      std::fprintf(stderr, "vmasm: %s\n", error.c_str());
      return 1;
    }
  } else {
    writer.Header(lumarc::HeaderSpec{});
    vmasm::WriteChunks(program, &writer);
    writer.Strings();
  }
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
