/*
 * Checks the disassembler's text output by sending it to a console that stores lines instead of
 * printing them. One test assembles a program, lists it and cuts each line at its fixed columns to
 * compare mnemonic and operand. The other asks for names and suffixes directly and lists an
 * instruction whose operand is incomplete.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "vm/vm_listing.h"
#include "vm_fixture.h"

namespace {

class Capture : public tagIConsole {
 public:
  // Each call adds one element, so the line counts in the tests are counts of Output calls. Text
  // beyond 8191 characters is cut.
  void Output(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char text[8192];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.emplace_back(text);
  }
  std::vector<std::string> lines;
};

// The listing of each instruction: {bytes column, mnemonic and suffixes, operand}, checked against
// the fixed columns (after the 22-character head the counter starts at 11).
struct Line {
  std::string mnemonic;
  std::string operand;
};

Line Split(const std::string& line) {
  EXPECT_TRUE(std::regex_search(line, std::regex("^\\[[0-9a-f]{8}\\] [0-9a-f]{8} : "))) << line;
  const size_t head = 22;
  // With the 22-character head, the mnemonic starts at index 47 and the operand at 57.
  const size_t mnemonicAt = head + (36 - 11);
  const size_t operandAt = head + (46 - 11);
  EXPECT_EQ(line.at(mnemonicAt - 1), ' ') << line;
  EXPECT_NE(line.at(mnemonicAt), ' ') << line;
  Line out;
  out.mnemonic = line.substr(mnemonicAt, line.find(' ', mnemonicAt) - mnemonicAt);
  // The last character, the line end, is left out of the operand; a line that stops before the
  // operand column gives "".
  out.operand = line.size() > operandAt ? line.substr(operandAt, line.size() - operandAt - 1) : "";
  return out;
}

}  // namespace

class vm_listing : public VMTest {};

TEST_F(vm_listing, EachInstructionOnItsLine) {
  // Registered so that the name resolves; the handler never runs, since the unit is only listed.
  Builtin("vmtest_listed", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_Clear(&result); });
  std::vector<CCode*> units = Assemble(
      ".code main\n"
      "push.d 1.5\n"
      "push.l -3\n"
      "push.b true\n"
      "top:\n"
      "pushi.e -2\n"
      "bt top\n"
      "call.i vmtest_listed 0\n"
      "call.i #100004 2\n"
      "add.i.d\n"
      ".word 0x9F000000\n"
      "ret.v\n");
  Capture console;
  VM_Disassemble("main", units[0]->m_bytecode, &console);
  ASSERT_EQ(console.lines.size(), 10u);
  // The branch shows its target, not its distance: the pushes before "top" take 12, 12 and 8
  // bytes, which makes 0x20.
  struct Want {
    const char* mnemonic;
    const char* operand;
  } want[] = {
      {"push.d", "1.500000"}, {"push.l", "-3"},     {"push.b", "true"},   {"push.i.e", ""},
      {"bt", "0x00000020"},   {"call.i", "vmtest_listed"}, {"call.i", "100004"}, {"add.i.d", ""},
      {"unknown.d", ""},        {"ret.v", ""},
  };
  for (size_t i = 0; i < console.lines.size(); ++i) {
    const Line line = Split(console.lines[i]);
    EXPECT_EQ(line.mnemonic, want[i].mnemonic) << console.lines[i];
    EXPECT_EQ(line.operand, want[i].operand) << console.lines[i];
  }
  // The bytes of the word and its operand, in memory order.
  EXPECT_NE(console.lines[0].find("000000c0000000000000f83f"), std::string::npos) << console.lines[0];
}

TEST_F(vm_listing, NamesAndSuffixesOfTheOpcodeTable) {
  // The argument is the word's whole top byte: 159 is 0x9F, the word listed as "unknown.d" above.
  EXPECT_STREQ(VM_OpcodeName(159), "unknown");
  EXPECT_STREQ(VM_OpcodeName(153), "call");
  EXPECT_STREQ(VM_TypeSuffix(15), ".e");
  EXPECT_STREQ(VM_TypeSuffix(12), "");
  // An operand cut off by the end of the code is not read.
  const uint32_t cut[] = {0xC0000000u, 0};
  Capture console;
  // A push.d needs 12 bytes and only 8 are there, so the answer stops at 8 and one line is still
  // written.
  EXPECT_EQ(VM_DisassembleOne("cut", reinterpret_cast<const uint8_t*>(cut), 8, 0, &console), 8);
  ASSERT_EQ(console.lines.size(), 1u);
}
