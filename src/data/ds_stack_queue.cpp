#include "data/ds_stack_queue.h"

#include <cstdarg>
#include <cstring>

#include "data/ds_core.h"
#include "data/ds_handlers.h"
#include "data/ds_serialise.h"
#include "data/byte_stream.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kStackHeader = 102;
constexpr int32_t kStackHeaderOlder = 101;
constexpr int32_t kQueueHeader = 202;
constexpr int32_t kQueueHeaderOlder = 201;
constexpr int32_t kMaxSlots = 0x7FFFFFFF - 64;

void Hold(RValue* held, const RValue* v) {
  held->v64 = 0;
  Value_Copy(held, v);
}

// Reads the header and checks it is one of the kind's two; the stream is then at the body.
bool OpenText(ByteStream* s, const char* text, int32_t current, int32_t older, int32_t* header) {
  if (text == nullptr) return false;
  s->FromHex(text);
  *header = s->ReadInt();
  return *header == current || *header == older;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stack

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
  RValue held;
  Hold(&held, value);
  if (m_count >= m_capacity) {
    if (m_count > kMaxSlots) MemoryManager_OutOfMemory(static_cast<size_t>(m_count) * sizeof(RValue));
    Ds_GrowValues(&m_items, m_capacity, m_count + 16);
    m_capacity = m_count + 16;
  }
  RValue* slot = &m_items[m_count];
  Ds_ReleaseShared(slot);
  Ds_MoveInto(slot, &held);
  ++m_count;
}

RValue* CDS_Stack::Pop() {
  if (m_count == 0) return nullptr;
  --m_count;
  return &m_items[m_count];
}

RValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_items[m_count - 1]; }

void CDS_Stack::Clear() {
  for (int32_t i = 0; i < m_capacity; ++i) Value_Free(&m_items[i]);
  m_count = 0;
  m_capacity = 0;
  Memory_Free(m_items);
  m_items = nullptr;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  m_count = source->m_count;
  Ds_CopyValueImage(&m_items, &m_capacity, source->m_items, source->m_capacity);
}

char* CDS_Stack::WriteText() const {
  ByteStream s;
  s.WriteInt(kStackHeader);
  s.WriteInt(m_count);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(&s, &m_items[i]);
  return s.ToHex();
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
  ByteStream s;
  int32_t header = 0;
  if (!OpenText(&s, text, kStackHeader, kStackHeaderOlder, &header)) return false;
  DsReader r;
  r.stream = &s;
  r.mode = Ds_ReadModeFor(header, kStackHeader, legacy);
  int32_t n = 0;
  RValue* block = nullptr;
  if (!Ds_ReadCount(&r, 4, &n) || !Ds_ReadValueBlock(&r, n, &block)) return false;
  Clear();
  m_items = block;
  m_count = n;
  m_capacity = n;
  return true;
}

void CDS_Stack::MarkValues(MarkFn mark, uint32_t* bitmap, int32_t count) const {
  for (int32_t i = 0; i < m_count; ++i) mark(&m_items[i], bitmap, count);
}

// ---------------------------------------------------------------------------------------------
// Queue

CDS_Queue::~CDS_Queue() {
  Clear();
  Memory_Free(m_items);
}

void CDS_Queue::Enqueue(const RValue* value) {
  RValue held;
  Hold(&held, value);
  if (m_tail >= m_capacity) {
    if (m_tail > kMaxSlots) MemoryManager_OutOfMemory(static_cast<size_t>(m_tail) * sizeof(RValue));
    Ds_GrowValues(&m_items, m_capacity, m_tail + 16);
    m_capacity = m_tail + 16;
  }
  RValue* slot = &m_items[m_tail];
  Ds_ReleaseShared(slot);
  Ds_MoveInto(slot, &held);
  ++m_tail;
}

RValue* CDS_Queue::Dequeue() {
  if (m_head == m_tail) return nullptr;
  const int32_t old = m_head;
  ++m_head;
  if (m_head > 16 && m_head > m_tail / 2) {
    // Compaction writes only below tail - head, which lies below the slot handed back.
    const int32_t live = m_tail - m_head;
    for (int32_t i = 0; i < live; ++i) Ds_Store(&m_items[i], &m_items[m_head + i], false);
    m_tail = live;
    m_head = 0;
  }
  return &m_items[old];
}

RValue* CDS_Queue::Head() { return m_head == m_tail ? nullptr : &m_items[m_head]; }
RValue* CDS_Queue::Tail() { return m_head == m_tail ? nullptr : &m_items[m_tail - 1]; }

void CDS_Queue::Clear() {
  m_tail = 0;
  m_head = 0;
  for (int32_t i = 0; i < m_capacity; ++i) {
    Value_Free(&m_items[i]);
    Value_Clear(&m_items[i]);
  }
  // The block stays for the next enqueue.
  m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (source == this) return;
  m_tail = source->m_tail;
  m_head = source->m_head;
  Ds_CopyValueImage(&m_items, &m_capacity, source->m_items, source->m_capacity);
}

char* CDS_Queue::WriteText() const {
  ByteStream s;
  s.WriteInt(kQueueHeader);
  s.WriteInt(m_tail);
  s.WriteInt(m_head);
  s.WriteInt(m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) WriteValue(&s, &m_items[i]);
  return s.ToHex();
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
  ByteStream s;
  int32_t header = 0;
  if (!OpenText(&s, text, kQueueHeader, kQueueHeaderOlder, &header)) return false;
  DsReader r;
  r.stream = &s;
  r.mode = Ds_ReadModeFor(header, kQueueHeader, legacy);
  const int32_t tail = s.ReadInt();
  const int32_t head = s.ReadInt();
  int32_t n = 0;
  if (!Ds_ReadCount(&r, 4, &n)) return false;
  // The live part must lie inside the array image.
  if (head < 0 || head > tail || tail > n) return false;
  RValue* block = nullptr;
  if (!Ds_ReadValueBlock(&r, n, &block)) return false;
  Clear();
  Memory_Free(m_items);
  m_items = block;
  m_capacity = n;
  m_tail = tail;
  m_head = head;
  return true;
}

void CDS_Queue::MarkValues(MarkFn mark, uint32_t* bitmap, int32_t count) const {
  for (int32_t i = 0; i < m_capacity; ++i) mark(&m_items[i], bitmap, count);
}

// ---------------------------------------------------------------------------------------------
// Runner helpers

namespace {

CDS_Queue* QueueById(int32_t id) { return static_cast<CDS_Queue*>(DsQueueTable.Find(id)); }
CDS_Stack* StackById(int32_t id) { return static_cast<CDS_Stack*>(DsStackTable.Find(id)); }

}  // namespace

int32_t Ds_QueueCreate() {
  const int32_t id = DsQueueTable.TakeSlot();
  DsQueueTable.slots[id] = new CDS_Queue();
  return id;
}

void Ds_QueueEnqueue(int32_t id, int32_t n, ...) {
  if (id < 0 || n < 1) return;
  CDS_Queue* queue = QueueById(id);
  if (queue == nullptr) return;
  va_list list;
  va_start(list, n);
  for (int32_t i = 0; i < n; ++i) {
    const double real = va_arg(list, double);
    void* pointer = va_arg(list, void*);
    RValue v;
    v.flags = 0;
    if (pointer != nullptr) {
      v.ptr = pointer;
      v.kind = VALUE_PTR;
    } else {
      v.real = real;
      v.kind = VALUE_REAL;
    }
    queue->Enqueue(&v);
  }
  va_end(list);
}

void DsQueueDequeue(int32_t id, RValue* out) {
  if (id < 0) return;
  CDS_Queue* queue = QueueById(id);
  if (queue == nullptr) return;
  RValue* slot = queue->Dequeue();
  if (slot == nullptr) {
    Value_SetUndefined(out);
  } else {
    Ds_ResultCopy(*out, slot, 0xFFFFFFFFu);
  }
}

int32_t DsQueueSize(int32_t id) {
  if (id < 0) return 0;
  CDS_Queue* queue = QueueById(id);
  return queue != nullptr ? queue->GetCount() : 0;
}

void DsQueueClear(int32_t id) {
  if (id < 0) return;
  if (CDS_Queue* queue = QueueById(id)) queue->Clear();
}

// ---------------------------------------------------------------------------------------------
// Builtins

namespace {

void ResultSlot(RValue& result, const RValue* slot) {
  if (slot == nullptr) {
    Result_Undefined(result);
  } else {
    Ds_ResultCopy(result, slot, 0xFFFFFFFFu);
  }
}

RZL_BUILTIN(F_DsStackCreate) {
  const int32_t id = DsStackTable.TakeSlot();
  DsStackTable.slots[id] = new CDS_Stack();
  Result_Real(result, id);
}

RZL_BUILTIN(F_DsStackDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (CDS_Stack* stack = StackById(id)) {
    DsStackTable.slots[id] = nullptr;
    delete stack;
  }
}

RZL_BUILTIN(F_DsStackClear) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) stack->Clear();
}

RZL_BUILTIN(F_DsStackCopy) {
  auto* dst = static_cast<CDS_Stack*>(DsStackTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<CDS_Stack*>(DsStackTable.Get(Arg_GetInt32(args, 1)));
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsStackSize) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) Result_Real(result, stack->GetCount());
}

RZL_BUILTIN(F_DsStackEmpty) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) Result_Real(result, stack->IsEmpty() ? 1.0 : 0.0);
}

RZL_BUILTIN(F_DsStackPush) {
  if (argc < 2) {
    Ds_ReportBadId();
    return;
  }
  CDS_Stack* stack = StackById(Arg_GetInt32(args, 0));
  if (stack == nullptr) return;
  for (int32_t i = 1; i < argc; ++i) stack->Push(&args[i]);
}

RZL_BUILTIN(F_DsStackPop) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) ResultSlot(result, stack->Pop());
}

RZL_BUILTIN(F_DsStackTop) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) ResultSlot(result, stack->Top());
}

RZL_BUILTIN(F_DsStackWrite) {
  if (CDS_Stack* stack = StackById(Arg_GetInt32(args, 0))) Ds_ResultTakeText(result, stack->WriteText());
}

RZL_BUILTIN(F_DsStackRead) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* text = Arg_GetString(args, 1);
  const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
  if (CDS_Stack* stack = StackById(id)) stack->ReadText(text, legacy);
}

RZL_BUILTIN(F_DsQueueCreate) {
  Result_Real(result, Ds_QueueCreate());
}

RZL_BUILTIN(F_DsQueueDestroy) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (CDS_Queue* queue = QueueById(id)) {
    DsQueueTable.slots[id] = nullptr;
    delete queue;
  }
}

RZL_BUILTIN(F_DsQueueClear) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) queue->Clear();
}

RZL_BUILTIN(F_DsQueueCopy) {
  auto* dst = static_cast<CDS_Queue*>(DsQueueTable.Get(Arg_GetInt32(args, 0)));
  auto* src = static_cast<CDS_Queue*>(DsQueueTable.Get(Arg_GetInt32(args, 1)));
  if (dst == nullptr || src == nullptr) {
    Ds_ReportBadId();
    return;
  }
  dst->Copy(src);
}

RZL_BUILTIN(F_DsQueueSize) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) Result_Real(result, queue->GetCount());
}

RZL_BUILTIN(F_DsQueueEmpty) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) Result_Real(result, queue->IsEmpty() ? 1.0 : 0.0);
}

RZL_BUILTIN(F_DsQueueEnqueue) {
  if (argc < 2) return;
  CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0));
  if (queue == nullptr) return;
  for (int32_t i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

RZL_BUILTIN(F_DsQueueDequeue) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) ResultSlot(result, queue->Dequeue());
}

RZL_BUILTIN(F_DsQueueHead) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) ResultSlot(result, queue->Head());
}

RZL_BUILTIN(F_DsQueueTail) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) ResultSlot(result, queue->Tail());
}

RZL_BUILTIN(F_DsQueueWrite) {
  if (CDS_Queue* queue = QueueById(Arg_GetInt32(args, 0))) Ds_ResultTakeText(result, queue->WriteText());
}

RZL_BUILTIN(F_DsQueueRead) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* text = Arg_GetString(args, 1);
  const bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
  if (CDS_Queue* queue = QueueById(id)) queue->ReadText(text, legacy);
}

}  // namespace

void DsStack_RegisterBuiltins() {
  static const BuiltinRow kRows[] = {
      {"ds_stack_create", F_DsStackCreate, 0, 1},
      {"ds_stack_destroy", F_DsStackDestroy, 1, 1},
      {"ds_stack_clear", F_DsStackClear, 1, 1},
      {"ds_stack_copy", F_DsStackCopy, 2, 1},
      {"ds_stack_size", F_DsStackSize, 1, 1},
      {"ds_stack_empty", F_DsStackEmpty, 1, 1},
      {"ds_stack_push", F_DsStackPush, -1, 1},
      {"ds_stack_pop", F_DsStackPop, 1, 1},
      {"ds_stack_top", F_DsStackTop, 1, 1},
      {"ds_stack_write", F_DsStackWrite, 1, 1},
      {"ds_stack_read", F_DsStackRead, 2, 1},
  };
  Builtin_AddRows(kRows);
}

void DsQueue_RegisterBuiltins() {
  static const BuiltinRow kRows[] = {
      {"ds_queue_create", F_DsQueueCreate, 0, 1},
      {"ds_queue_destroy", F_DsQueueDestroy, 1, 1},
      {"ds_queue_clear", F_DsQueueClear, 1, 1},
      {"ds_queue_copy", F_DsQueueCopy, 2, 1},
      {"ds_queue_size", F_DsQueueSize, 1, 1},
      {"ds_queue_empty", F_DsQueueEmpty, 1, 1},
      {"ds_queue_enqueue", F_DsQueueEnqueue, -1, 1},
      {"ds_queue_dequeue", F_DsQueueDequeue, 1, 1},
      {"ds_queue_head", F_DsQueueHead, 1, 1},
      {"ds_queue_tail", F_DsQueueTail, 1, 1},
      {"ds_queue_write", F_DsQueueWrite, 1, 1},
      {"ds_queue_read", F_DsQueueRead, 2, 1},
  };
  Builtin_AddRows(kRows);
}
