// Stacks (last in, first out) and queues (first in, first out) of values, each one flat array.
#pragma once
#include <cstdint>

struct RValue;

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  // The slots stay valid until the next change; a popped value stays in its slot.
  RValue* Pop();
  RValue* Top();
  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }
  bool IsEmpty() const { return m_count == 0; }
  void Clear();
  void Copy(const CDS_Stack* source);

  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  using MarkFn = void (*)(const RValue* value, uint32_t* bitset, int32_t bitCount);
  void MarkValues(MarkFn mark, uint32_t* bitset, int32_t bitCount) const;

 private:
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_items = nullptr;
};

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  RValue* Dequeue();
  RValue* Head();
  RValue* Tail();
  int32_t GetCount() const { return m_tail - m_head; }
  bool IsEmpty() const { return m_tail == m_head; }
  int32_t GetHead() const { return m_head; }
  int32_t GetTail() const { return m_tail; }
  int32_t GetCapacity() const { return m_capacity; }
  void Clear();
  void Copy(const CDS_Queue* source);

  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  using MarkFn = void (*)(const RValue* value, uint32_t* bitset, int32_t bitCount);
  void MarkValues(MarkFn mark, uint32_t* bitset, int32_t bitCount) const;

 private:
  int32_t m_tail = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  RValue* m_items = nullptr;
};

// Runner helpers for queues of their own (main thread).
int32_t Ds_QueueCreate();
// n entries of {double real, void* pointer}: each is enqueued as a pointer value when the
// pointer is not null, else as the real. A negative id or n < 1 does nothing.
void Ds_QueueEnqueue(int32_t id, int32_t n, ...);
void DsQueueDequeue(int32_t id, RValue* out);
int32_t DsQueueSize(int32_t id);
void DsQueueClear(int32_t id);

void DsStack_RegisterBuiltins();
void DsQueue_RegisterBuiltins();
