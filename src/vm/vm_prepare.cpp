#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/memory_manager.h"
#include "runtime/variables.h"
#include "vm/vm_buffer.h"
#include "vm/vm_handlers.h"

namespace {

// What a stack entry is, as far as the checks care: numbers (with the width the bytecode's own
// counts give them), string pointers, whole values and with-frames.
enum Entry : uint8_t {
  kNum4 = kVMEntryNum4,
  kNum8 = kVMEntryNum8,
  kStr = kVMEntryString,
  kVal = kVMEntryValue,
  kWith = kVMEntryWith
};

int32_t EntryBytes(uint8_t e) {
  switch (e) {
    case kVal:
      return 16;
    case kWith:
      return 40;
    default:
      return 8;
  }
}
int32_t EntryWords(uint8_t e) {  // the width in the bytecode's 4-byte units; 0 for a with-frame
  switch (e) {
    case kNum8:
      return 8;
    case kVal:
      return 16;
    case kWith:
      return 0;
    default:
      return 4;
  }
}
uint8_t EntryOfType(int32_t type) {
  switch (type) {
    case kVMDouble:
    case kVMLong:
      return kNum8;
    case kVMFloat:
    case kVMInt:
    case kVMBool:
    case kVMImmediate:
      return kNum4;
    case kVMVar:
      return kVal;
    case kVMString:
    case kVMDebugString:
      return kStr;
    default:
      return 0;
  }
}
bool SameClass(uint8_t a, uint8_t b) {
  const bool na = a == kNum4 || a == kNum8;
  const bool nb = b == kNum4 || b == kNum8;
  return na ? nb : a == b;
}

using Stack = std::vector<uint8_t>;

struct Flow {
  const uint8_t* code;
  int32_t length;
  std::vector<int32_t> starts;  // byte offset of each instruction
  std::vector<int32_t> map;     // word -> instruction, -1 inside operands
  std::vector<Stack> in;        // stack shape on entry
  std::vector<uint8_t> seen;
  std::vector<int32_t> aux;
  int32_t deepest = 0;
  int32_t endValue = 0;  // every way off the end leaves a whole value on top: 1; some do not: -1
  char why[kVMRefusalBytes] = {};
};

uint32_t WordAt(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

void RecordEnd(Flow& f, const Stack& s) {
  const int32_t v = !s.empty() && s.back() == kVal ? 1 : -1;
  if (f.endValue == 0 || v == -1) f.endValue = v;
}

bool Fail(Flow& f, int32_t at, const char* what) {
  std::snprintf(f.why, sizeof f.why, "%s at 0x%x", what, at);
  return false;
}

bool Pop(Flow& f, Stack& s, uint8_t want, int32_t at) {
  if (want == 0) return true;
  if (s.empty()) return Fail(f, at, "stack underflow");
  if (!SameClass(s.back(), want)) return Fail(f, at, "operand of the wrong kind");
  s.pop_back();
  return true;
}

// The variable operand's pops: array index, instance, and the object values of -9 and -10.
bool PopVariable(Flow& f, Stack& s, uint32_t word, const uint8_t* operand, int32_t at) {
  int32_t instance = VM_Immediate(word);
  if (operand != nullptr) {
    const uint32_t op = WordAt(operand);
    if ((op & 0x80000000u) == 0 && !Pop(f, s, kNum4, at)) return false;
    if ((op & 0x20000000u) == 0) {
      if (!Pop(f, s, kNum4, at)) return false;
      instance = 0;  // a popped code: -9 and -10 only come as immediates
    }
  }
  if (instance == -9) return Pop(f, s, kVal, at);
  if (instance == -10) return Pop(f, s, kVal, at) && Pop(f, s, kVal, at);
  return true;
}

// Entries from the top whose widths in 4-byte units add up to exactly `words` bytes; -1 when the
// count ends inside an entry or runs past the stack.
int32_t EntriesForWords(const Stack& s, size_t below, int32_t words) {
  int32_t sum = 0;
  int32_t n = 0;
  for (size_t i = s.size() - below; i > 0 && sum < words; --i) {
    const int32_t w = EntryWords(s[i - 1]);
    if (w == 0) return -1;
    sum += w;
    ++n;
  }
  return sum == words ? n : -1;
}
int32_t BytesOfTop(const Stack& s, size_t below, int32_t n) {
  int32_t bytes = 0;
  for (int32_t i = 0; i < n; ++i) bytes += EntryBytes(s[s.size() - below - 1 - static_cast<size_t>(i)]);
  return bytes;
}

// Result of a binary arithmetic instruction.
uint8_t ArithmeticResult(int32_t t1, int32_t t2) {
  const uint8_t a = EntryOfType(t1);
  const uint8_t b = EntryOfType(t2);
  if (a == kVal || b == kVal) return kVal;
  if (a == kStr || b == kStr) return kStr;
  if (a == kNum8 || b == kNum8 || t1 == kVMFloat || t2 == kVMFloat) return kNum8;
  return kNum4;
}

// One instruction's effect on the stack shape. Successors: fall-through and/or branch target.
bool Step(Flow& f, int32_t n, Stack& s, bool* falls, int32_t* target) {
  const int32_t at = f.starts[static_cast<size_t>(n)];
  const uint32_t word = WordAt(f.code + at);
  const uint8_t* operand = VM_HasOperand(word) ? f.code + at + 4 : nullptr;
  const int32_t t1 = VM_FirstType(word);
  const int32_t t2 = VM_SecondType(word);
  *falls = true;
  *target = -1;
  switch (VM_SlotOf(word)) {
    case kSlotPush:
      if (t1 == kVMVar) {
        if (!PopVariable(f, s, word, operand, at)) return false;
        s.push_back(kVal);
      } else if (t1 == kVMImmediate) {
        s.push_back(kNum4);
      } else if (EntryOfType(t1) != 0) {
        if (operand == nullptr) return Fail(f, at, "constant without its operand");
        s.push_back(EntryOfType(t1));
      }
      return true;
    case kSlotPushLocal:
    case kSlotPushGlobal:
    case kSlotPushBuiltin:
      // Their handlers read a 4-byte operand whatever the first type says.
      if (operand == nullptr || VM_TypeSize(t1) < 4) return Fail(f, at, "variable push without its operand");
      s.push_back(kVal);
      return true;
    case kSlotPushI:
      s.push_back(kNum4);
      return true;
    case kSlotPop: {
      if (t1 == kVMImmediate) {
        const uint8_t top = EntryOfType(t2);
        if (top == 0 || s.empty() || !SameClass(s.back(), top)) return Fail(f, at, "shuffle of the wrong kind");
        const int32_t words = static_cast<int8_t>(word & 0xFF) * 4;
        const int32_t moveWords = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
        if (words < 0 || moveWords < 0) return Fail(f, at, "shuffle out of the stack");
        const int32_t n1 = EntriesForWords(s, 1, words);
        if (n1 < 0) return Fail(f, at, "shuffle across a value");
        const int32_t bytes = BytesOfTop(s, 1, n1);
        const uint8_t moved = s.back();
        s.pop_back();
        s.insert(s.end() - n1, moved);
        const int32_t n2 = EntriesForWords(s, 0, moveWords);
        if (n2 < 0) return Fail(f, at, "shuffle across a value");
        const int32_t moveBytes = BytesOfTop(s, 0, n2);
        s.resize(s.size() - static_cast<size_t>(n2));
        f.aux[static_cast<size_t>(n)] = bytes | (moveBytes << 16);
        return true;
      }
      // Without an operand the instance is the immediate and nothing more is popped.
      if (t1 == kVMInt) return Pop(f, s, EntryOfType(t2), at) && PopVariable(f, s, word, operand, at);
      if (t1 != kVMVar) return Fail(f, at, "malformed pop");
      if (!PopVariable(f, s, word, operand, at)) return false;
      if (t2 == kVMDelete) {
        s.push_back(kNum4);  // the delete form's answer
        return true;
      }
      return Pop(f, s, EntryOfType(t2), at);
    }
    case kSlotDup: {
      const uint8_t typeByte = VM_TypeByte(word);
      if (typeByte > kVMString) return true;
      if (((word >> 8) & 0xFF) != 0) {
        if (t1 != kVMVar) return Fail(f, at, "swap of other values than whole values");
        const size_t a = word & 0xF;
        const size_t b = (word >> 4) & 0xF;
        if (s.size() < a + b) return Fail(f, at, "stack underflow");
        for (size_t i = 0; i < a + b; ++i) {
          if (s[s.size() - 1 - i] != kVal) return Fail(f, at, "swap of other values than whole values");
        }
        return true;
      }
      const int32_t words = static_cast<int32_t>((word & 0xFF) + 1) * VM_WordSize(typeByte);
      const int32_t count = EntriesForWords(s, 0, words);
      if (count < 0) return Fail(f, at, "duplicate across a value");
      // The copy takes the references of what the type says it holds: texts and values must be
      // what lies there, numbers must be numbers.
      for (int32_t i = 0; i < count; ++i) {
        if (!SameClass(s[s.size() - 1 - static_cast<size_t>(i)], EntryOfType(typeByte))) {
          return Fail(f, at, "duplicate of another kind");
        }
      }
      f.aux[static_cast<size_t>(n)] = BytesOfTop(s, 0, count);
      const Stack copy(s.end() - count, s.end());
      s.insert(s.end(), copy.begin(), copy.end());
      return true;
    }
    case kSlotConv:
      if (!Pop(f, s, EntryOfType(t1), at)) return false;
      if ((word & 0x100u) != 0) {  // the script-object forms: a boolean, or a number as a value
        s.push_back(kNum4);
      } else if ((word & 0x200u) != 0) {
        s.push_back(kVal);
      } else if (EntryOfType(t2) != 0) {
        s.push_back(EntryOfType(t2));
      }
      return true;
    case kSlotSet:
      if (!Pop(f, s, EntryOfType(t1), at) || !Pop(f, s, EntryOfType(t2), at)) return false;
      s.push_back(kNum4);
      return true;
    case 17:  // neg
    case 18: {  // not: in place, or a script-object result
      const uint32_t mode = (word >> 8) & 0xF;
      if (!Pop(f, s, EntryOfType(t1), at)) return false;
      if (VM_SlotOf(word) == 17 && (mode == 1 || mode == 2)) {
        s.push_back(kVal);
      } else if (VM_SlotOf(word) == 18 && mode == 1) {
        s.push_back(kNum4);
      } else if (VM_SlotOf(word) == 18 && mode == 2) {
        s.push_back(kVal);
      } else if (EntryOfType(t1) != 0) {
        s.push_back(EntryOfType(t1));
      }
      return true;
    }
    case kSlotB:
      *falls = false;
      *target = at + VM_BranchOffset(word) * 4;
      return true;
    case kSlotBT:
    case kSlotBF:
      if (!Pop(f, s, kNum4, at)) return false;
      *target = at + VM_BranchOffset(word) * 4;
      return true;
    case kSlotCall: {
      const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
      if (t1 == kVMInt) {
        if (operand == nullptr) return Fail(f, at, "call without its function id");
      } else if (t1 == kVMVar) {
        if (!Pop(f, s, kVal, at) || !Pop(f, s, kVal, at)) return false;
      } else {
        return Fail(f, at, "call of a malformed kind");
      }
      for (int32_t i = 0; i < argc; ++i) {
        if (!Pop(f, s, kVal, at)) return false;
      }
      s.push_back(kVal);
      return true;
    }
    case kSlotPushEnv:
      if (!Pop(f, s, (word & 0x800000u) != 0 ? kVal : kNum4, at)) return false;
      s.push_back(kWith);
      *target = at + VM_BranchOffset(word) * 4;
      return true;
    case kSlotPopEnv:
      if (s.empty() || s.back() != kWith) return Fail(f, at, "popenv without its with-frame");
      if (VM_TypeByte(word) == 0xF0) {
        s.pop_back();
        return true;
      }
      *target = at + VM_BranchOffset(word) * 4;  // back to the block, the frame kept
      return true;
    case kSlotRet: {
      const uint8_t type = VM_TypeByte(word);
      *falls = false;
      if (type == 0x0F || (type >= 7 && type != 0x0F)) return true;
      return Pop(f, s, EntryOfType(type), at);
    }
    case kSlotExit:
      *falls = false;
      RecordEnd(f, s);
      return true;
    case kSlotPopZ:
    case kSlotBreak:
      if (VM_OpcodeOf(word) == kOpBreak) {
        // The index check reads the number on top.
        if (VM_Immediate(word) == -1 && (s.empty() || !SameClass(s.back(), kNum4))) {
          return Fail(f, at, "index check without its index");
        }
        return true;
      }
      if (t1 > kVMString) return true;
      return Pop(f, s, EntryOfType(t1), at);
    default: {  // the binary arithmetic, bitwise and logical instructions
      if (!Pop(f, s, EntryOfType(t1), at) || !Pop(f, s, EntryOfType(t2), at)) return false;
      s.push_back(VM_ScriptObjectMode(word) ? static_cast<uint8_t>(kVal) : ArithmeticResult(t1, t2));
      return true;
    }
  }
}

int32_t StackBytes(const Stack& s) {
  int32_t bytes = 0;
  for (uint8_t e : s) bytes += EntryBytes(e);
  return bytes;
}

// Follows every path from `first` with the shape `shape`. The instructions it reaches for the
// first time are listed in `touched`.
bool Propagate(Flow& f, int32_t first, const Stack& shape, std::vector<int32_t>* touched) {
  std::vector<int32_t> work{first};
  f.in[static_cast<size_t>(first)] = shape;
  f.seen[static_cast<size_t>(first)] = 1;
  touched->push_back(first);
  while (!work.empty()) {
    const int32_t n = work.back();
    work.pop_back();
    Stack s = f.in[static_cast<size_t>(n)];
    bool falls = false;
    int32_t target = -1;
    if (!Step(f, n, s, &falls, &target)) return false;
    if (StackBytes(s) > f.deepest) f.deepest = StackBytes(s);
    if (s.size() > 65536) return Fail(f, f.starts[static_cast<size_t>(n)], "stack without bound");
    const int32_t at = f.starts[static_cast<size_t>(n)];
    int32_t next[2] = {-1, -1};
    if (falls) {
      if (static_cast<size_t>(n) + 1 < f.starts.size()) {
        next[0] = n + 1;
      } else {
        RecordEnd(f, s);
      }
    }
    if (target != -1) {
      if (target < 0 || target >= f.length || f.map[static_cast<size_t>(target / 4)] < 0 || target % 4 != 0) {
        return Fail(f, at, "branch off an instruction start");
      }
      next[1] = f.map[static_cast<size_t>(target / 4)];
    }
    for (int k = 0; k < 2; ++k) {
      const int32_t m = next[k];
      if (m < 0) continue;
      Stack into = s;
      // A with-block's popenv leaves by its fall-through without the frame; its branch goes back
      // with the frame kept. A pushenv's skip reaches the popenv with the frame.
      const uint32_t word = WordAt(f.code + at);
      if (k == 0 && VM_SlotOf(word) == kSlotPopEnv && VM_TypeByte(word) != 0xF0) into.pop_back();
      if (f.seen[static_cast<size_t>(m)] != 0) {
        if (f.in[static_cast<size_t>(m)] != into) return Fail(f, f.starts[static_cast<size_t>(m)], "stack differs where paths join");
        continue;
      }
      f.seen[static_cast<size_t>(m)] = 1;
      f.in[static_cast<size_t>(m)] = std::move(into);
      touched->push_back(m);
      work.push_back(m);
    }
  }
  return true;
}

// The walk and every check; fills the flow. False with f.why set.
bool Check(Flow& f, int32_t start) {
  for (int32_t at = 0; at < f.length;) {
    if (at + 4 > f.length) return Fail(f, at, "instruction past the end");
    const uint32_t word = WordAt(f.code + at);
    const int32_t size = VM_InstructionSize(word);
    if (at + size > f.length) return Fail(f, at, "operand past the end");
    f.map[static_cast<size_t>(at / 4)] = static_cast<int32_t>(f.starts.size());
    f.starts.push_back(at);
    at += size;
  }
  const size_t count = f.starts.size();
  f.in.assign(count, Stack{});
  f.seen.assign(count, 0);
  f.aux.assign(count + 1, 0);
  if (count == 0) return start == 0 ? true : Fail(f, start, "start outside the code");
  if (start < 0 || start >= f.length || start % 4 != 0 || f.map[static_cast<size_t>(start / 4)] < 0) {
    return Fail(f, start, "start off an instruction start");
  }
  std::vector<int32_t> touched;
  return Propagate(f, f.map[static_cast<size_t>(start / 4)], Stack{}, &touched);
}

// Code no path reaches is where catch and finally targets lead: each such run is checked as if the
// thrown value were alone on the stack. A run that does not fit stays unmarked (and never runs).
void MarkCatchTargets(Flow& f, uint8_t* catchable) {
  const Stack thrown{kVal};
  for (size_t n = 0; n < f.starts.size(); ++n) {
    if (f.seen[n] != 0) {
      catchable[n] = f.in[n] == thrown ? 1 : 0;
      continue;
    }
    std::vector<int32_t> touched;
    const int32_t deepest = f.deepest;
    const std::vector<int32_t> aux = f.aux;
    if (Propagate(f, static_cast<int32_t>(n), thrown, &touched)) {
      catchable[n] = 1;
      continue;
    }
    for (int32_t m : touched) f.seen[static_cast<size_t>(m)] = 0;
    f.deepest = deepest;
    f.aux = aux;
  }
  for (size_t n = 0; n < f.starts.size(); ++n) {
    if (f.seen[n] != 0 && f.in[n] == thrown) catchable[n] = 1;
  }
}

VMHandler ChooseHandler(uint32_t word, const uint8_t* operand) {
  const int32_t slot = VM_SlotOf(word);
  if (slot == kSlotPop && VM_FirstType(word) == kVMVar && VM_SecondType(word) == kVMVar &&
      VM_Immediate(word) == -7 && operand != nullptr) {
    return &DoPopLocal;
  }
  if (slot == kSlotConv && ((word >> 8) & 0xF) == 0 && VM_TypeByte(word) == 0x52) return &DoConvIntToVar;
  if (slot == kSlotCall && VM_FirstType(word) == kVMInt && operand != nullptr) {
    const int32_t id = VM_Read<int32_t>(operand);
    if (id < 100000) return &DoCallBuiltin;
    if (id > 500000 || id == 499999) return &DoCall;
    return &DoCallScript;
  }
  return g_VMSlotHandlers[slot];
}

bool DoubleOrValue(int32_t type) { return type == kVMDouble || type == kVMVar; }

// The run loop's inline form of an instruction whose handler is already chosen.
uint8_t ChooseFast(uint32_t word, const uint8_t* operand, VMHandler handler) {
  const int32_t t1 = VM_FirstType(word);
  const int32_t t2 = VM_SecondType(word);
  // Locals without an index (nor an instance on the stack), by ids past the builtin variables'.
  const uint32_t op = operand != nullptr ? WordAt(operand) : 0;
  const bool localId = operand != nullptr && static_cast<int32_t>(op & 0x0FFFFFFFu) >= kVariableSlotBase;
  if (handler == &DoPush && t1 == kVMVar && VM_Immediate(word) == -7 && localId &&
      (op & 0xE0000000u) == 0xA0000000u) {
    return kFastPushLocal;
  }
  if (handler == &DoPushLocal && localId) return kFastPushLocal;
  if (handler == &DoPopLocal && localId && (op & 0xA0000000u) == 0xA0000000u) return kFastPopLocal;
  if (handler == &DoPush) {
    if (t1 == kVMVar) {
      if (VM_Immediate(word) != -13 || operand == nullptr) return kFastHandler;
      return (WordAt(operand) & 0xF000FF00u) == 0xA0000000u ? kFastPushArg : kFastHandler;
    }
    if (t1 == kVMImmediate) return kFastPushImm;
    if (operand == nullptr) return kFastHandler;
    if (t1 == kVMDouble || t1 == kVMLong) return kFastPush8;
    if (t1 == kVMFloat || t1 == kVMInt || t1 == kVMBool) return kFastPush4;
    return kFastHandler;
  }
  if (handler == &DoPushI) return kFastPushImm;
  if (handler == &DoSet) {
    const int32_t kind = static_cast<int32_t>((word >> 8) & 0xF);
    return kind >= 1 && kind <= 6 && DoubleOrValue(t1) && DoubleOrValue(t2) ? kFastSet : kFastHandler;
  }
  if (handler == &DoAdd || handler == &DoSub || handler == &DoMul || handler == &DoDiv) {
    if (VM_ScriptObjectMode(word) || !DoubleOrValue(t1) || !DoubleOrValue(t2)) return kFastHandler;
    return handler == &DoAdd ? kFastAdd : handler == &DoSub ? kFastSub : handler == &DoMul ? kFastMul : kFastDiv;
  }
  if (handler == &DoB) return kFastB;
  if (handler == &DoBT) return kFastBT;
  if (handler == &DoBF) return kFastBF;
  if (handler == &DoCallScript) return kFastCallScript;
  if (handler == &DoRet) return VM_TypeByte(word) == kVMVar ? kFastRetV : kFastHandler;
  if (handler == &DoConvIntToVar) return kFastIntToVar;
  if (handler == &DoPopNull) return VM_OpcodeOf(word) != kOpBreak && t1 == kVMVar ? kFastPopZV : kFastHandler;
  return kFastHandler;
}

// The bytes an inline form steps over; -1 for one that steps by the word's own size, or never
// steps on (a return).
int32_t FastFormSize(uint8_t form) {
  switch (form) {
    case kFastPushArg:
    case kFastPush4:
    case kFastCallScript:
    case kFastPushLocal:
    case kFastPopLocal:
      return 8;
    case kFastPush8:
      return 12;
    case kFastPushImm:
    case kFastRetV:
      return -1;
    default:
      return 4;
  }
}

// Replaces an instruction's form with a fused one where it and the next ones fit together; each
// choice looks only at the single forms, so the later instructions keep theirs.
void FuseForms(const Flow& f, uint8_t* fast, size_t count) {
  const std::vector<uint8_t> single(fast, fast + count + 1);
  auto word = [&](size_t n) { return WordAt(f.code + f.starts[n]); };
  auto isBranch = [&](size_t n) { return n < count && (single[n] == kFastBT || single[n] == kFastBF); };
  for (size_t n = 0; n + 1 < count; ++n) {
    const bool constant = single[n] == kFastPush8 && VM_FirstType(word(n)) == kVMDouble &&
                          VM_FirstType(word(n + 1)) == kVMDouble;
    if (constant && single[n + 1] == kFastSet) {
      fast[n] = isBranch(n + 2) ? kFastConstSetBranch : kFastConstSet;
    } else if (constant && single[n + 1] >= kFastAdd && single[n + 1] <= kFastDiv) {
      fast[n] = static_cast<uint8_t>(kFastConstAdd + (single[n + 1] - kFastAdd));
    } else if (single[n] == kFastSet && isBranch(n + 1)) {
      fast[n] = kFastSetBranch;
    } else if (single[n] >= kFastAdd && single[n] <= kFastDiv && single[n + 1] == kFastRetV) {
      fast[n] = kFastArithRet;
    }
  }
  // An argument read straight into the fused form after it.
  for (size_t n = 0; n + 1 < count; ++n) {
    if (single[n] != kFastPushArg) continue;
    if (single[n + 1] == kFastRetV) {
      fast[n] = kFastArgRet;
    } else if (fast[n + 1] == kFastConstSetBranch) {
      fast[n] = kFastArgConstSetBranch;
    } else if (fast[n + 1] >= kFastConstAdd && fast[n + 1] <= kFastConstDiv) {
      fast[n] = static_cast<uint8_t>(kFastArgConstAdd + (fast[n + 1] - kFastConstAdd));
    }
  }
  // A local read straight into the comparison or arithmetic after it, and the store after that.
  // The stack type a constant push leaves that the local forms take, -1 for none.
  auto constant = [&](size_t n) -> int32_t {
    const uint32_t w = word(n);
    if (single[n] == kFastPush8) return VM_FirstType(w) == kVMDouble ? kVMDouble : -1;
    if (single[n] == kFastPush4) return VM_FirstType(w) == kVMInt ? kVMInt : -1;
    return single[n] == kFastPushImm && VM_OpcodeOf(w) == kOpPushI ? kVMInt : -1;
  };
  // add, sub, mul or div in engine mode, of a `right` over a value.
  auto arith = [&](size_t n, int32_t right) {
    const uint32_t w = word(n);
    const int32_t slot = VM_SlotOf(w);
    return (slot == kOpAdd || slot == kOpSub || slot == kOpMul || slot == kOpDiv) && !VM_ScriptObjectMode(w) &&
           VM_FirstType(w) == right && VM_SecondType(w) == kVMVar;
  };
  auto compare = [&](size_t n, int32_t right) {
    const uint32_t w = word(n);
    const int32_t kind = static_cast<int32_t>((w >> 8) & 0xF);
    return VM_SlotOf(w) == kSlotSet && kind >= 1 && kind <= 6 && VM_FirstType(w) == right &&
           VM_SecondType(w) == kVMVar;
  };
  for (size_t n = 0; n + 2 < count; ++n) {
    if (single[n] != kFastPushLocal) continue;
    const bool stored = single[n + 3] == kFastPopLocal;
    const int32_t c = constant(n + 1);
    if (c >= 0 && compare(n + 2, c) && isBranch(n + 3)) {
      fast[n] = kFastLocalConstSetBranch;
    } else if (c >= 0 && arith(n + 2, c)) {
      fast[n] = stored ? kFastLocalConstArithPop : kFastLocalConstArith;
    } else if (single[n + 1] == kFastPushLocal && arith(n + 2, kVMVar)) {
      fast[n] = stored ? kFastLocalLocalArithPop : kFastLocalLocalArith;
    }
  }
}

// Each instruction's stack before and after it, as offsets into a pool of the distinct shapes.
struct Shapes {
  std::vector<uint32_t> offsets;  // two per instruction
  std::vector<uint8_t> pool;
};

void BuildShapes(Flow& f, Shapes* out) {
  std::map<std::string, uint32_t> known;  // by the shape's bytes
  out->pool = {static_cast<uint8_t>(kVMShapeUnknown & 0xFF), static_cast<uint8_t>(kVMShapeUnknown >> 8)};
  auto offsetOf = [&](const Stack& s) {
    const std::string key(s.begin(), s.end());
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    const auto at = static_cast<uint32_t>(out->pool.size());
    const auto count = static_cast<uint16_t>(s.size());
    out->pool.push_back(static_cast<uint8_t>(count & 0xFF));
    out->pool.push_back(static_cast<uint8_t>(count >> 8));
    out->pool.insert(out->pool.end(), s.begin(), s.end());
    known.emplace(key, at);
    return at;
  };
  const std::vector<int32_t> aux = f.aux;
  for (size_t n = 0; n < f.starts.size(); ++n) {
    uint32_t before = 0;
    uint32_t after = 0;
    Stack s = f.in[n];
    bool falls = false;
    int32_t target = -1;
    // Shapes of more entries than a count can say are left unknown.
    if (f.seen[n] != 0 && s.size() < kVMShapeUnknown && Step(f, static_cast<int32_t>(n), s, &falls, &target) &&
        s.size() < kVMShapeUnknown) {
      before = offsetOf(f.in[n]);
      after = offsetOf(s);
    }
    out->offsets.push_back(before);
    out->offsets.push_back(after);
  }
  f.aux = aux;
}

}  // namespace

const char* VMBuffer_Refusal(VMBuffer* buffer) {
  static char why[200];
  why[0] = 0;
  if (buffer->m_prepared == nullptr) {
    if (!VMBuffer_Prepare(buffer, nullptr)) std::snprintf(why, sizeof why, "refused");
  }
  auto* h = static_cast<VMPreparedHeader*>(buffer->m_prepared);
  if (h != nullptr && h->refused != 0) {
    const char* text = reinterpret_cast<const char*>(VMPrepared_Catchable(buffer->m_prepared) + h->count + 1);
    std::snprintf(why, sizeof why, "%s", text);
  }
  return why;
}

bool VMBuffer_Prepare(VMBuffer* buffer, const char* name) {
  if (buffer->m_prepared != nullptr) return static_cast<VMPreparedHeader*>(buffer->m_prepared)->refused == 0;
  Flow f;
  f.code = buffer->m_code;
  f.length = buffer->m_code != nullptr && buffer->m_size > 0 ? buffer->m_size : 0;
  f.map.assign(static_cast<size_t>(f.length / 4) + 1, -1);
  const bool ok = Check(f, buffer->m_start);
  const size_t count = ok ? f.starts.size() : 0;
  std::vector<uint8_t> catchable(count + 1, 0);
  Shapes shapes;
  if (ok) {
    MarkCatchTargets(f, catchable.data());
    BuildShapes(f, &shapes);
  }
  const size_t bytes = sizeof(VMPreparedHeader) + VMPrepared_FastBytes(static_cast<int32_t>(count)) +
                       (count + 1) * sizeof(VMHandler) + (count + 1) * sizeof(int32_t) + (count + 1) + sizeof f.why +
                       shapes.offsets.size() * 4 + shapes.pool.size();
  void* block = Memory_Alloc(bytes);
  std::memset(block, 0, bytes);
  auto* h = static_cast<VMPreparedHeader*>(block);
  h->count = static_cast<int32_t>(count);
  h->deepest = f.deepest;
  h->refused = ok ? 0 : 1;
  buffer->m_prepared = block;
  auto* map = static_cast<int32_t*>(Memory_Alloc(f.map.size() * sizeof(int32_t)));
  std::memcpy(map, f.map.data(), f.map.size() * sizeof(int32_t));
  buffer->m_preparedJumps = map;
  if (!ok) {
    std::memcpy(VMPrepared_Catchable(block) + 1, f.why, sizeof f.why);
    VM_Error("Bytecode of %s refused: %s", name != nullptr ? name : "<unit>", f.why);
    return false;
  }
  std::memcpy(VMPrepared_Catchable(block), catchable.data(), count + 1);
  if (!shapes.offsets.empty()) {
    std::memcpy(VMPrepared_ShapeOffsets(block), shapes.offsets.data(), shapes.offsets.size() * 4);
    std::memcpy(VMPrepared_ShapeOffsets(block) + shapes.offsets.size() * 4, shapes.pool.data(), shapes.pool.size());
  }
  h->deepest = f.deepest;
  h->endValue = f.endValue == 1 ? 1 : 0;
  VMHandler* handlers = VMPrepared_Handlers(block);
  uint8_t* fast = VMPrepared_Fast(block);
  for (size_t n = 0; n < count; ++n) {
    const uint32_t word = WordAt(f.code + f.starts[n]);
    // Only an operand of at least a word inside the instruction is read: a type of no size leaves
    // the next instruction (or the end of the code) behind the word.
    const uint8_t* operand = VM_InstructionSize(word) >= 8 ? f.code + f.starts[n] + 4 : nullptr;
    handlers[n] = ChooseHandler(word, operand);
    fast[n] = ChooseFast(word, operand, handlers[n]);
    // The inline forms step by the size of the usual encoding; another (an opcode byte that asks
    // for an operand the usual one has not) goes to the handler, which steps by the word's own.
    if (fast[n] != kFastHandler && FastFormSize(fast[n]) >= 0 && FastFormSize(fast[n]) != VM_InstructionSize(word)) {
      fast[n] = kFastHandler;
    }
    // The inline return takes the returned value alone; the handler releases whatever lies below it.
    if (fast[n] == kFastRetV && f.in[n].size() != 1) fast[n] = kFastHandler;
  }
  fast[count] = kFastEnd;
  FuseForms(f, fast, count);
  std::memcpy(VMPrepared_Aux(block), f.aux.data(), (count + 1) * sizeof(int32_t));
  return true;
}

bool VMBuffer_EndLeavesValue(VMBuffer* buffer) {
  auto* h = static_cast<VMPreparedHeader*>(buffer->m_prepared);
  return h != nullptr && h->endValue == 1;
}


