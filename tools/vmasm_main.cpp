// vmasm: assembles a bytecode text into an archive of CODE, VARI, FUNC and SCPT.
//   vmasm <source.asm> -o <archive>
//   vmasm <source.asm> -o <archive> -manifest <folder>   the folder's archive.txt gives every other
//                                                        chunk and marks those four "supplied"
// A source with .line texts also gets its debug file beside the archive (extension ".kwdebug").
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
      *why = "vmasm supplies CODE, VARI, FUNC and SCPT, not " + tag;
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
  std::printf("vmasm: wrote %s (%zu bytes)\n", argv[3], built.bytes.size());
  // The source lines go beside the archive, where the runner looks for them.
  const std::vector<uint8_t> debug = vmasm::DebugImage(program);
  if (!debug.empty()) {
    const std::string path = vmasm::DebugFilePath(argv[3]);
    if (path.empty()) {
      std::fprintf(stderr, "vmasm: %s has no extension, so no debug file can go beside it\n", argv[3]);
      return 1;
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(debug.data()), static_cast<std::streamsize>(debug.size()));
    if (!file) {
      std::fprintf(stderr, "vmasm: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("vmasm: wrote %s, its source lines (%zu bytes)\n", path.c_str(), debug.size());
  }
  return 0;
}
