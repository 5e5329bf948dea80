#include <gtest/gtest.h>

#include "support/script_error_catcher.h"
#include "vm/vm_buffer.h"
#include "vm/vm_handlers.h"
#include "vm_fixture.h"

namespace {

class vm_prepare : public VMTest {
 protected:
  // The handler prepare chose for the first instruction of a unit made of `words`.
  VMHandler First(const std::vector<uint32_t>& words) {
    CCode* unit = MakeUnit("unit", words);
    EXPECT_TRUE(VMBuffer_Prepare(unit->m_bytecode, "unit"));
    return VMPrepared_Handlers(unit->m_bytecode->m_prepared)[0];
  }
  std::string Refusal(const std::vector<uint32_t>& words) {
    ScriptErrorCatcher catcher;
    CCode* unit = MakeUnit("bad_unit", words);
    const bool ok = VMBuffer_Prepare(unit->m_bytecode, "bad_unit");
    const std::string message = catcher.TakeOne();
    if (ok) return "";
    // Refused once, for good, and the message names the unit.
    EXPECT_NE(message.find("bad_unit"), std::string::npos) << message;
    EXPECT_FALSE(VMBuffer_Prepare(unit->m_bytecode, "bad_unit"));
    return VMBuffer_Refusal(unit->m_bytecode);
  }
};

constexpr uint32_t kExit = 0x9D000000u;
constexpr uint32_t kPopzV = 0x9E050000u;

}  // namespace

TEST_F(vm_prepare, FastPathsAreChosenByOpcodeAndOperand) {
  // Each unit's second instruction is the one looked at; the first pushes what it takes.
  constexpr uint32_t kPushValue = 0xD9020000u;  // call.i builtin 0 with no arguments: one value
  constexpr uint32_t kPushInt = 0x84020001u;     // pushi 1
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    VMHandler handler;
  } cases[] = {
      {"pop.v.v local", {kPushValue, 0, 0x4555FFF9u, 0xA0000000u, kExit}, &DoPopLocal},
      {"pop.v.v local, no operand", {kPushValue, 0, 0x0555FFF9u, kExit}, &DoPop},
      {"pop.v.v self", {kPushValue, 0, 0x4555FFFFu, 0xA0000000u, kExit}, &DoPop},
      {"conv.i.v", {kPushInt, 0x07520000u, kPopzV, kExit}, &DoConvIntToVar},
      {"conv.i.v mode 4", {kPushInt, 0x07520400u, kPopzV, kExit}, &DoConv},
      {"call builtin 5", {kPushInt, 0xD9020000u, 5, kPopzV, kExit}, &DoCallBuiltin},
      {"call script 100000", {kPushInt, 0xD9020000u, 100000, kPopzV, kExit}, &DoCallScript},
      {"call script 500000", {kPushInt, 0xD9020000u, 500000, kPopzV, kExit}, &DoCallScript},
      {"call by index 499999", {kPushInt, 0xD9020000u, 499999, kPopzV, kExit}, &DoCall},
      {"call extension 500001", {kPushInt, 0xD9020000u, 500001, kPopzV, kExit}, &DoCall},
      {"0x9F runs as popz", {kPushInt, 0x9F020000u, kExit}, &DoPopNull},
  };
  for (const Case& c : cases) {
    CCode* unit = MakeUnit("unit", c.words);
    ASSERT_TRUE(VMBuffer_Prepare(unit->m_bytecode, "unit")) << c.what;
    EXPECT_EQ(VMPrepared_Handlers(unit->m_bytecode->m_prepared)[1], c.handler) << c.what;
  }
}

TEST_F(vm_prepare, AnEmptyUnitHasOneUnwrittenEntry) {
  CCode* unit = MakeUnit("empty", {});
  ASSERT_TRUE(VMBuffer_Prepare(unit->m_bytecode, "empty"));
  auto* h = static_cast<VMPreparedHeader*>(unit->m_bytecode->m_prepared);
  EXPECT_EQ(h->count, 0);
  EXPECT_EQ(VMPrepared_Handlers(unit->m_bytecode->m_prepared)[0], nullptr);
  void* before = unit->m_bytecode->m_prepared;
  EXPECT_TRUE(VMBuffer_Prepare(unit->m_bytecode, "empty"));
  EXPECT_EQ(unit->m_bytecode->m_prepared, before);
}

TEST_F(vm_prepare, UnitsThatCouldRunOffTheirCodeOrStackAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    const char* reason;
  } cases[] = {
      // push.d 1.0 (operand words 1-2), then "b" back by one word: into the operand.
      {"branch into an operand", {0xC0000000u, 0, 0x3FF00000u, 0xB6000000u | 0x7FFFFFu, kExit},
       "branch off an instruction start"},
      {"branch past the end", {0xB6000002u, kExit}, "branch off an instruction start"},
      {"bt before the start", {0x84000001u, 0xB77FFFF0u, kExit}, "branch off an instruction start"},
      {"pushenv into nowhere", {0x8402FFFFu, 0xBA000040u, kExit}, "branch off an instruction start"},
      {"operand past the end", {0xC0000000u, 0}, "operand past the end"},
      {"a pop of nothing", {kPopzV, kExit}, "stack underflow"},
      {"a string popped as a value", {0xC0060000u, 0, kPopzV, kExit}, "operand of the wrong kind"},
      // bt over a push: the two paths reach the exit with different stacks.
      {"paths that disagree", {0x84020001u, 0xB7000002u, 0x84020001u, kExit}, "stack differs where paths join"},
      {"a constant without its operand", {0xC0000000u & ~0x40000000u, kExit}, "constant without its operand"},
      {"a call of another kind", {0x99000000u, kExit}, "call of a malformed kind"},
      // push.g, push.b and push.l read a 4-byte operand; a first type of no operand has none.
      {"push.g of no operand size", {0xC20F0000u}, "variable push without its operand"},
      {"push.b of no operand size", {0xC3080000u, kExit}, "variable push without its operand"},
      {"push.l of no operand size", {0xC1090000u, kExit}, "variable push without its operand"},
      {"an index check of nothing", {0xFFFFFFFFu, kExit}, "index check without its index"},
      // dup.s and dup.v copy references: what lies there must be what they say.
      {"a number duplicated as a text", {0x84020001u, 0x86060000u, kExit}, "duplicate of another kind"},
      {"two doubles duplicated as a value", {0xC0000000u, 0, 0, 0xC0000000u, 0, 0, 0x86050000u, kExit},
       "duplicate of another kind"},
      {"a text duplicated as a number", {0xC0060000u, 0, 0x86020000u, kExit}, "duplicate of another kind"},
  };
  for (const Case& c : cases) {
    const std::string why = Refusal(c.words);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
  // A loop that keeps its stack even is fine: push, pop, branch back while true.
  EXPECT_EQ(Refusal({0x84020001u, 0xB77FFFFFu, kExit}), "");
}

TEST_F(vm_prepare, TheDeepestPushIsCounted) {
  // Three pushes of a whole value through calls of builtin 0, then two popped: 48 bytes deep.
  CCode* unit = MakeUnit("deep", {0xD9020000u, 0, 0xD9020000u, 0, 0xD9020000u, 0, kPopzV, kPopzV, kPopzV, kExit});
  ASSERT_TRUE(VMBuffer_Prepare(unit->m_bytecode, "deep"));
  EXPECT_EQ(static_cast<VMPreparedHeader*>(unit->m_bytecode->m_prepared)->deepest, 48);
}

// The run loop's forms over locals in their usual encodings: a unit that loses them still runs
// right, only through the handlers, so nothing but the chosen form shows it.
TEST_F(vm_prepare, LocalsInTheirUsualEncodingsGetTheirInlineForms) {
  struct Case {
    const char* what;
    const char* code;
    size_t at;  // the instruction looked at
    uint8_t form;
  } cases[] = {
      {"push.v local", "push.v local.#100000\npopz.v\n", 0, kFastPushLocal},
      {"pop.v.v local", "push.d 1\nconv.d.v\npop.v.v local.#100000\n", 2, kFastPopLocal},
      {"push.v local, a constant, set, bf", "push.v local.#100000\npush.i 10\nset.i.v 1\nbf out\nout:\n", 0,
       kFastLocalConstSetBranch},
      {"push.v local, pushi, add", "push.v local.#100000\npushi.e 1\nadd.i.v\npopz.v\n", 0, kFastLocalConstArith},
      {"the increment of a local", "push.v local.#100000\npushi.e 1\nadd.i.v\npop.v.v local.#100000\n", 0,
       kFastLocalConstArithPop},
      {"two locals added", "push.v local.#100000\npush.v local.#100001\nadd.v.v\npopz.v\n", 0, kFastLocalLocalArith},
      {"two locals added into one", "push.v local.#100000\npush.v local.#100001\nadd.v.v\npop.v.v local.#100000\n", 0,
       kFastLocalLocalArithPop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCode* unit = Assemble(std::string(".code main locals=2\n") + c.code + "exit\n")[0];
    ASSERT_TRUE(VMBuffer_Prepare(unit->m_bytecode, "main"));
    EXPECT_EQ(VMPrepared_Fast(unit->m_bytecode->m_prepared)[c.at], c.form);
  }
}
