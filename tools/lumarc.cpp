// lumarc: builds a data archive from a source folder and describes archives as text.
//   lumarc build <folder> -o <file> [-asm <source>]
//                                     the folder holds archive.txt and the files it names; with
//                                     -asm, the manifest's supplied CODE, VARI, FUNC and SCPT
//                                     chunks are the assembled bytecode (tools/vmasm.h)
//   lumarc dump <file>                the "Process Chunk" lines, the header, options and languages
//   lumarc summary <file>             the dump with each chunk's entry count in place of its size,
//                                     which changes only when an asset is added or taken away
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_dump.h"
#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"
#include "tools/vmasm.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: lumarc build <folder> -o <file> [-asm <source>]\n"
               "       lumarc dump <file>\n"
               "       lumarc summary <file>\n");
  return 2;
}

int Build(const std::string& folder, const std::string& output, const char* assembly) {
  lumarc::ArchiveWriter writer;
  std::string error;
  vmasm::Program program;
  lumarc::ChunkSupplier supplier;
  if (assembly != nullptr) {
    std::ifstream in(assembly, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "lumarc: cannot read %s\n", assembly);
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!vmasm::Assemble(text.str(), &program, &error)) {
      std::fprintf(stderr, "lumarc: %s: %s\n", assembly, error.c_str());
      return 1;
    }
    supplier = [&program](const std::string& tag, lumarc::ArchiveWriter* w, std::string* reason) {
      if (vmasm::WriteChunk(program, tag, w)) return true;
      *reason = "the bytecode supplies CODE, VARI, FUNC and SCPT only";
      return false;
    };
  }
  if (!lumarc::Manifest_Read(folder, &writer, &error, assembly != nullptr ? &supplier : nullptr)) {
    std::fprintf(stderr, "lumarc: %s\n", error.c_str());
    return 1;
  }
  lumarc::BuiltArchive archive;
  if (!writer.Build(&archive, &error)) {
    std::fprintf(stderr, "lumarc: %s: %s\n", folder.c_str(), error.c_str());
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(archive.bytes.data()), static_cast<std::streamsize>(archive.bytes.size()));
  if (!out) {
    std::fprintf(stderr, "lumarc: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("lumarc: wrote %s (%zu bytes)\n", output.c_str(), archive.bytes.size());
  return 0;
}

bool ReadImage(const std::string& path, std::vector<uint8_t>* image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lumarc: cannot read %s\n", path.c_str());
    return false;
  }
  image->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Chunks that begin with their entry count; the others hold one record or none. The strings are
// left uncounted: every script or variable added changes their number, not the game's assets.
bool IsList(const char* tag) {
  static const char* const kLists[] = {"EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "GLOB", "SHDR", "FONT",
                                       "TMLN", "OBJT", "ROOM", "TPAG", "CODE", "TXTR", "AUDO"};
  for (const char* list : kLists) {
    if (std::strcmp(list, tag) == 0) return true;
  }
  return false;
}

bool CountChunk(void* context, uint32_t tag, const uint8_t* data, uint32_t size) {
  auto* out = static_cast<std::string*>(context);
  char text[5];
  Archive_TagText(tag, text);
  char line[64];
  if (!IsList(text)) {
    std::snprintf(line, sizeof line, "chunk %s\n", text);
  } else {
    uint32_t count = 0;
    if (size >= 4) count = static_cast<uint32_t>(data[0]) | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    std::snprintf(line, sizeof line, "chunk %s %u\n", text, count);
  }
  *out += line;
  return true;
}

int Summary(const std::string& path) {
  std::vector<uint8_t> image;
  if (!ReadImage(path, &image)) return 1;
  std::string chunks;
  char error[256];
  if (Archive_Walk(image.data(), image.size(), &CountChunk, &chunks, error, sizeof error) != kArchiveWalkDone) {
    std::fprintf(stderr, "lumarc: %s: %s\n", path.c_str(), error);
    return 1;
  }
  std::FILE* dump = std::tmpfile();
  if (dump == nullptr || Archive_Dump(image.data(), image.size(), dump, stderr) != 0) {
    if (dump != nullptr) std::fclose(dump);
    return 1;
  }
  std::fputs(chunks.c_str(), stdout);
  std::rewind(dump);
  char line[1024];
  while (std::fgets(line, sizeof line, dump) != nullptr) {
    if (std::strncmp(line, "Process Chunk:", 14) != 0) std::fputs(line, stdout);
  }
  std::fclose(dump);
  return 0;
}

int Dump(const std::string& path) {
  std::vector<uint8_t> image;
  if (!ReadImage(path, &image)) return 1;
  return Archive_Dump(image.data(), image.size(), stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || (argc == 7 && std::strcmp(argv[5], "-asm") == 0)) && std::strcmp(argv[1], "build") == 0 &&
      std::strcmp(argv[3], "-o") == 0) {
    return Build(argv[2], argv[4], argc == 7 ? argv[6] : nullptr);
  }
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "summary") == 0) return Summary(argv[2]);
  return Usage();
}
