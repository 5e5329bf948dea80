/*
 * Holds stacks and queues of values in growing arrays and gives the runner by-id helpers for
 * queues. Both containers copy an incoming value before they touch their array, and both return
 * pointers into it, so a result has to be copied out before the next change. A stack works at one
 * end, while a queue advances a head index and at times moves its live values back to the start.
 * Text forms pass through a byte stream and are parsed completely before the old contents go.
 */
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

// Push and Enqueue call this before the array can grow or a slot is released, so a value that lies
// in the same array, such as the result of Top, can be added again. The payload is zeroed first
// because the local starts uninitialised.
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
    // Stopping at this limit keeps m_count + 16 within int32_t.
    if (m_count > kMaxSlots) MemoryManager_OutOfMemory(static_cast<size_t>(m_count) * sizeof(RValue));
    Ds_GrowValues(&m_items, m_capacity, m_count + 16);
    m_capacity = m_count + 16;
  }
  RValue* slot = &m_items[m_count];
  // Pop leaves its value in the slot, so that leftover is let go before the new value takes its
  // place.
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
  // Runs to the capacity, not the count, because popped values still sit above the count.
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

// Parsing goes into a separate block, so a wrong header or unreadable body returns false with the
// stack unchanged.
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

// Growth looks at the tail alone: slots in front of the head are not reused until Dequeue compacts
// the array or Clear resets the indices.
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
  // Moves the live values down once more than 16 slots, and more than half of the used ones, lie
  // in front of the head. With tail 20 and head going from 16 to 17, slots 17 to 19 move to 0 to
  // 2, tail becomes 3, head 0, and slot 16 is returned untouched.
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
    // The block remains in use after this call, so each slot is also reset once its value is
    // freed.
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
  // Head and tail are absolute indices, so the whole array is written, dequeued slots included.
  // Tail 5, head 2 and capacity 16 give 202, 5, 2, 16 and then 16 values.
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
  // Clear frees the values but keeps the block, which would leak once m_items is replaced.
  Memory_Free(m_items);
  m_items = block;
  m_capacity = n;
  m_tail = tail;
  m_head = head;
  return true;
}

void CDS_Queue::MarkValues(MarkFn mark, uint32_t* bitmap, int32_t count) const {
  // Dequeued slots can still hold their values, so the whole array is marked, not just the live
  // part.
  for (int32_t i = 0; i < m_capacity; ++i) mark(&m_items[i], bitmap, count);
}

// ---------------------------------------------------------------------------------------------
// Runner helpers

namespace {

CDS_Queue* QueueById(int32_t id) { return static_cast<CDS_Queue*>(DsQueueTable.Find(id)); }

}  // namespace

int32_t Ds_QueueCreate() {
  const int32_t id = DsQueueTable.TakeSlot();
  DsQueueTable.slots[id] = new CDS_Queue();
  return id;
}

// Each entry must be passed as a double and then a pointer, because va_arg reads exactly those
// types: (id, 2, 1.5, nullptr, 0.0, p) adds the real 1.5 and then the pointer p. An integer 1 in
// place of 1.0 is undefined behaviour.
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

// An empty queue gives undefined, whereas a negative or unknown id leaves *out as the caller set
// it.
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
