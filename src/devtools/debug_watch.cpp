/*
 * Turns a watch expression or breakpoint condition from request bytes into a value.
 * Debug_ReadExpression unpacks the bytes into a DebugExpression, Debug_ResolveExpression patches
 * ids and string pushes into its code, and Debug_EvaluateWatch wraps that code in a temporary unit
 * and runs it on the VM. Debug_SendWatches reads a whole batch first and then evaluates and
 * answers each one, while Debug_ConditionHolds reduces a single expression to stop or continue.
 * Failures travel through the global pending-error flag, so the order of capturing, testing and
 * ending the capture matters. The instance used when no script runs is shared by all evaluations.
 */
#include "devtools/debug_watch.h"

#include <cstring>
#include <set>

#include "data/buffer.h"
#include "devtools/debug_wire.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"
#include "runtime/variable_names.h"
#include "vm/vm.h"
#include "vm/vm_format.h"
#include "vm/vm_ops.h"
#include "world/instance.h"

namespace {

constexpr char kUnableToEvaluate[] = "Unable to evaluate";
constexpr uint32_t kStringPushWord = 0xC0070000u;  // push.ds, operand follows
constexpr uint32_t kVariableIdMask = 0x0FFFFFFFu;
// The smallest a watch can be: its id and six empty fields.
constexpr uint32_t kWatchMinBytes = 28;

CInstance* g_neutral = nullptr;

uint32_t ReadWord(const std::vector<uint8_t>& code, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, code.data() + at, 4);
  return v;
}

void WriteWord(std::vector<uint8_t>* code, uint32_t at, uint32_t v) { std::memcpy(code->data() + at, &v, 4); }

// The instruction starts of the code, walked as the interpreter steps.
std::set<uint32_t> InstructionStarts(const std::vector<uint8_t>& code) {
  // Operands are stepped over, so they never count as starts: an 8-byte instruction followed by a
  // 4-byte one gives 0 and 8, not 4. A tail shorter than one word is ignored.
  std::set<uint32_t> starts;
  const auto length = static_cast<uint32_t>(code.size());
  for (uint32_t at = 0; at + 4 <= length;) {
    starts.insert(at);
    at += static_cast<uint32_t>(VM_InstructionSize(ReadWord(code, at)));
  }
  return starts;
}

// An operand site: the instruction at `offset` carries a word at offset + 4 inside the code.
bool OperandSiteOk(const std::vector<uint8_t>& code, const std::set<uint32_t>& starts, uint32_t offset) {
  // The sum is 64-bit because offset comes from the request: 0xFFFFFFFC + 8 would wrap to 4 in 32
  // bits and pass the size test.
  const uint64_t end = uint64_t{offset} + 8;
  if (offset % 4 != 0 || end > code.size() || starts.count(offset) == 0) return false;
  // In a 4-byte instruction the word at offset + 4 would belong to the next instruction, and
  // patching it would overwrite an opcode.
  return VM_InstructionSize(ReadWord(code, offset)) >= 8;
}

// A watch result as the debugger reads values. Containers and objects go out without a handle
// until the link issues them.
void WriteResult(IBuffer* out, const RValue& value) {
  DebugOut_U32(out, value.kind);
  // The kind goes out whole, but its top four bits are masked off before the payload is chosen.
  switch (value.kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL:
      DebugOut_F64(out, value.real);
      return;
    case VALUE_STRING:
      Debug_WriteString(out, value.str != nullptr ? value.str->m_text : nullptr);
      return;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
      DebugOut_U64(out, 0);
      return;
    case VALUE_INT32:
      DebugOut_S32(out, value.v32);
      return;
    case VALUE_INT64:
      DebugOut_U64(out, static_cast<uint64_t>(value.v64));
      return;
    default:
      return;
  }
}


// A break word that stops (immediate 0) would hold the game inside the request that asked for the
// value, while the link that could continue it is busy answering that request.
bool HoldsStopWord(const std::vector<uint8_t>& code) {
  // Stepping by instruction size keeps an operand that happens to look like a break word from
  // being taken for one.
  for (size_t at = 0; at + 4 <= code.size();) {
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    if (VM_OpcodeOf(word) == kOpBreak && VM_Immediate(word) == 0) return true;
    at += static_cast<size_t>(VM_InstructionSize(word));
  }
  return false;
}

}  // namespace

bool Debug_ReadExpression(DebugRequest* request, DebugExpression* expression) {
  *expression = DebugExpression{};
  // The leading string is not kept, but it must be read to move the position on to the code
  // length.
  request->String();
  const uint32_t length = request->U32();
  request->Bytes(length, &expression->code);
  // Each variable takes at least 8 bytes, a name length and a site count, which bounds the loop by
  // the bytes really present.
  const uint32_t variables = request->Count(8);
  for (uint32_t i = 0; i < variables && !request->Bad(); ++i) {
    std::string name = request->String();
    const uint32_t sites = request->Count(8);
    for (uint32_t j = 0; j < sites; ++j) {
      const uint32_t scope = request->U32();
      const uint32_t offset = request->U32();
      expression->variables.push_back({name, scope, offset});
    }
  }
  const uint32_t functions = request->Count(8);
  for (uint32_t i = 0; i < functions && !request->Bad(); ++i) {
    std::string name = request->String();
    const uint32_t sites = request->Count(4);
    for (uint32_t j = 0; j < sites; ++j) expression->functions.push_back({name, request->U32()});
  }
  const uint32_t strings = request->Count(4);
  for (uint32_t i = 0; i < strings && !request->Bad(); ++i) expression->strings.push_back(request->String());
  const uint32_t pushes = request->Count(4);
  for (uint32_t i = 0; i < pushes; ++i) expression->stringPushes.push_back(request->U32());
  // One test at the end is enough, because the bad mark is never cleared once set and later counts
  // then read as 0.
  if (request->Bad()) {
    *expression = DebugExpression{};
    return false;
  }
  return true;
}

bool Debug_ResolveExpression(DebugExpression* expression) {
  // Patching works on a copy, so every early return leaves the expression's code untouched.
  std::vector<uint8_t> code = expression->code;
  const auto length = static_cast<uint64_t>(code.size());
  // A push is listed by the position of its operand, so its instruction word lies 4 bytes earlier:
  // offset 12 writes the word at 8.
  for (uint32_t offset : expression->stringPushes) {
    if (offset % 4 != 0 || offset < 4 || uint64_t{offset} + 4 > length) return false;
    WriteWord(&code, offset - 4, kStringPushWord);
  }
  // The walk has to follow the push writes, since instruction sizes are read from the words just
  // written. The loop after it confirms that each push landed on a start.
  const std::set<uint32_t> starts = InstructionStarts(code);
  for (uint32_t offset : expression->stringPushes) {
    if (starts.count(offset - 4) == 0) return false;
  }
  for (const DebugExpression::VariableSite& site : expression->variables) {
    if (!OperandSiteOk(code, starts, site.offset)) return false;
  }
  for (const DebugExpression::FunctionSite& site : expression->functions) {
    if (!OperandSiteOk(code, starts, site.offset)) return false;
  }
  for (const DebugExpression::VariableSite& site : expression->variables) {
    const int32_t id = Variable_FindForScope(site.name.c_str(), static_cast<int32_t>(site.scope));
    const uint32_t old = ReadWord(code, site.offset + 4);
    // Only the low 28 bits take the id and the top four stay as sent: an operand of 0xA0000000
    // with id 5 becomes 0xA0000005.
    WriteWord(&code, site.offset + 4, (old & ~kVariableIdMask) | (static_cast<uint32_t>(id) & kVariableIdMask));
  }
  for (const DebugExpression::FunctionSite& site : expression->functions) {
    int32_t id = -1;
    // An unknown function name does not fail here; its operand is written as 0xFFFFFFFF.
    if (!BuiltinFunction_FindId(site.name.c_str(), &id)) id = -1;
    WriteWord(&code, site.offset + 4, static_cast<uint32_t>(id));
  }
  expression->code = std::move(code);
  return true;
}

CInstance* Debug_NeutralInstance() {
  if (g_neutral == nullptr) g_neutral = new CInstance(0, 0, 0, 0, false);
  return g_neutral;
}

void Debug_FreeNeutralInstance() {
  delete g_neutral;
  g_neutral = nullptr;
}

bool Debug_EvaluateWatch(DebugExpression* expression, RValue* result) {
  // The old value is released first, so result must already be a valid RValue, as Value_Clear
  // leaves it.
  Value_Free(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNSET;
  CInstance* neutral = Debug_NeutralInstance();
  // No path may return between here and Error_EndCapture, which takes this saved state back.
  const ErrorCapture saved = Error_BeginCapture();

  // The order counts: the stop-word scan must see the resolved code, because the push writes can
  // change where instructions begin.
  if (!Debug_ResolveExpression(expression) || expression->code.empty() || HoldsStopWord(expression->code)) {
    Error_SetPending(true);
  } else {
    CCode unit(-1, 0);
    unit.m_name = "watch";
    auto* buffer = new VMBuffer();
    buffer->m_size = static_cast<int32_t>(expression->code.size());
    buffer->m_code = static_cast<uint8_t*>(Memory_Alloc(expression->code.size()));
    std::memcpy(buffer->m_code, expression->code.data(), expression->code.size());
    unit.m_bytecode = buffer;

    // These pointers borrow the text of expression->strings, which must stay unchanged during the
    // run. The table is reset right after it so that the VM keeps no pointer into the expression.
    std::vector<const char*> texts;
    texts.reserve(expression->strings.size());
    for (const std::string& s : expression->strings) texts.push_back(s.c_str());
    VM_SetDebugStrings(texts.data(), static_cast<int32_t>(texts.size()));
    // With a script context current, the code runs with that context's self, other and locals, so
    // a watch sees the frame's own variables. Otherwise the neutral instance fills both roles and
    // there are no locals.
    VMExec* running = g_VMCurrent;
    KWObjectBase* self = running != nullptr ? running->self : neutral;
    KWObjectBase* other = running != nullptr ? running->other : neutral;
    KWObjectBase* locals = running != nullptr ? running->locals : nullptr;
    VM_ExecuteCode(&unit, self, other, result, locals, 0, nullptr, nullptr);
    VM_SetDebugStrings(nullptr, 0);
  }

  // The flag is read before the capture ends, while it still tells about this evaluation.
  const bool failed = g_ErrorState.pendingError != 0;
  if (failed) {
    Value_Free(result);
    Value_SetString(result, kUnableToEvaluate);
  }
  Error_EndCapture(saved);
  return !failed;
}

void Debug_EvaluateExpression(RValue* result, DebugRequest* request) {
  DebugExpression expression;
  if (!Debug_ReadExpression(request, &expression)) {
    Value_Free(result);
    Value_SetString(result, kUnableToEvaluate);
    Error_SetPending(true);
    return;
  }
  // The capture has ended by now, so the failure is raised again as the pending flag that
  // Debug_ConditionHolds tests.
  if (!Debug_EvaluateWatch(&expression, result)) Error_SetPending(true);
}

bool Debug_ConditionHolds(const uint8_t* expression, int32_t length) {
  DebugRequest request(expression, length, 0);
  RValue result;
  Value_Clear(&result);
  // A flag left over from earlier would otherwise read as a failure of this condition and stop the
  // game.
  Error_SetPending(false);
  Debug_EvaluateExpression(&result, &request);
  bool stop = g_ErrorState.pendingError != 0;
  if (!stop) {
    // Only scalars have a real value; converting anything else would raise an error of its own.
    const uint32_t kind = result.Kind();
    const bool scalar = kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                        kind == VALUE_STRING || kind == VALUE_UNDEFINED;
    // 1 stops and 0.5 does not; an array or object result never stops.
    stop = scalar && Value_GetReal(&result) > 0.5;
  }
  Value_Free(&result);
  return stop;
}

void Debug_SendWatches(IBuffer* reply, DebugRequest* request) {
  const uint32_t n = request->Count(kWatchMinBytes);
  std::vector<std::pair<uint32_t, DebugExpression>> watches;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t id = request->U32();
    DebugExpression expression;
    if (!Debug_ReadExpression(request, &expression)) break;
    watches.emplace_back(id, std::move(expression));
  }
  // Nothing has been evaluated or written yet, so a bad request gets a lone 0 instead of a partial
  // reply.
  if (request->Bad()) {
    DebugOut_U32(reply, 0);
    return;
  }
  DebugOut_U32(reply, static_cast<uint32_t>(watches.size()));
  for (auto& [id, expression] : watches) {
    RValue result;
    Value_Clear(&result);
    // The return value can be ignored, because a failed watch leaves its message in result and
    // that is sent as an ordinary string.
    Debug_EvaluateWatch(&expression, &result);
    DebugOut_U32(reply, id);
    WriteResult(reply, result);
    Value_Free(&result);
  }
}
