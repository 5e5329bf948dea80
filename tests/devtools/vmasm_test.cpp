// vmasm's archive side: the texts that ".s" pushes name their string-table entries, calls by value
// carry the operand word their opcode announces, and VARI's counts hold every number it gives out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/archive_writer.h"
#include "tools/vmasm.h"

namespace {

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 | uint32_t{bytes.at(at + 2)} << 16 |
         uint32_t{bytes.at(at + 3)} << 24;
}

lumarc::BuiltArchive BuildProgram(const vmasm::Program& program) {
  lumarc::ArchiveWriter writer;
  lumarc::HeaderSpec header;
  header.displayName = "first text";
  writer.Header(header);
  vmasm::WriteChunks(program, &writer);
  writer.Strings();
  lumarc::BuiltArchive built;
  std::string error;
  EXPECT_TRUE(writer.Build(&built, &error)) << error;
  return built;
}

TEST(vmasm_Archive, PushedTextsNameTheirStringTableEntries) {
  vmasm::Program program;
  std::string error;
  ASSERT_TRUE(vmasm::Assemble(".code main\n"
                              "  push.s \"h\\xC3\\xA9llo\\x22\\n\"\n  popz.s\n"
                              "  push.s \"first text\"\n  popz.s\n"
                              "  push.s #0\n  popz.s\n  exit\n",
                              &program, &error))
      << error;
  const lumarc::BuiltArchive built = BuildProgram(program);
  const uint32_t code = built.CodeOffset("main");
  ASSERT_NE(code, 0u);
  auto indexOf = [&](const std::string& text) {
    for (size_t i = 0; i < built.texts.size(); ++i) {
      if (built.texts[i].first == text) return static_cast<uint32_t>(i);
    }
    ADD_FAILURE() << "no text " << text;
    return 0u;
  };
  EXPECT_EQ(WordAt(built.bytes, code + 4), indexOf("h\xC3\xA9llo\"\n"));
  // A text another chunk uses already keeps its one entry.
  EXPECT_EQ(WordAt(built.bytes, code + 16), indexOf("first text"));
  EXPECT_EQ(WordAt(built.bytes, code + 28), 0u) << "an index given outright stays";

  for (const char* bad : {"push.s \"a\\q\"", "push.s \"a\\x4\"", "push.s \"a\\\""}) {
    EXPECT_FALSE(vmasm::Assemble(std::string(".code main\n") + bad + "\n", &program, &error)) << bad;
  }
}

TEST(vmasm_Archive, CallsByValueCarryTheirOperandWord) {
  vmasm::Program program;
  std::string error;
  ASSERT_TRUE(vmasm::Assemble(".code main\n  call.v 2\n  exit\n", &program, &error)) << error;
  const std::vector<uint32_t>& words = program.units.at(0).words;
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], 0xD9050002u);
  EXPECT_EQ(words[2], 0x9D000000u) << "exit follows the operand";
}

TEST(vmasm_Archive, VariableCountsHoldEveryNumberGivenOut) {
  // Two self names and one global: the loader files self names in the global-name table and
  // global ones in the instance-name table, so each table must hold the larger count.
  vmasm::Program program;
  std::string error;
  ASSERT_TRUE(vmasm::Assemble(".code main\n  push.v self.a\n  popz.v\n  push.v self.b\n  popz.v\n"
                              "  push.v global.c\n  popz.v\n  push.l.v d\n  popz.v\n  exit\n",
                              &program, &error))
      << error;
  const lumarc::BuiltArchive built = BuildProgram(program);
  const uint32_t vari = built.DataOffset("VARI");
  ASSERT_NE(vari, 0u);
  EXPECT_EQ(WordAt(built.bytes, vari), 2u) << "globals";
  EXPECT_EQ(WordAt(built.bytes, vari + 4), 2u) << "instances";
  EXPECT_EQ(WordAt(built.bytes, vari + 8), 1u) << "locals";
}

}  // namespace
