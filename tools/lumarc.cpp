// lumarc: builds a data archive from a source folder and describes archives as text.
//   lumarc build <folder> -o <file>   the folder holds archive.txt and the files it names
//   lumarc dump <file>                the "Process Chunk" lines, the header, options and languages
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_dump.h"
#include "tools/archive_manifest.h"
#include "tools/archive_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: lumarc build <folder> -o <file>\n"
               "       lumarc dump <file>\n");
  return 2;
}

int Build(const std::string& folder, const std::string& output) {
  lumarc::ArchiveWriter writer;
  std::string error;
  if (!lumarc::Manifest_Read(folder, &writer, &error)) {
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
  return 0;
}

int Dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lumarc: cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return Archive_Dump(image.data(), image.size(), stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "build") == 0 && std::strcmp(argv[3], "-o") == 0) return Build(argv[2], argv[4]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  return Usage();
}
