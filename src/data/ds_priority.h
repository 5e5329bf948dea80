// Priority queues: entries of a value and a priority in two parallel unsorted arrays. The lowest
// and highest priority are found by a linear scan, or, while every priority is a finite real and
// no two different priorities lie within the ds precision (so that the scan's answer is the first
// entry of the lowest or highest value), through an ordered index of (priority, entry).
#pragma once
#include <cstdint>

struct RValue;
struct DsPriorityIndex;

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  void ChangePriority(const RValue* value, const RValue* priority);
  RValue* FindPriority(const RValue* value);
  void DeleteValue(const RValue* value);
  RValue* FindMin();
  RValue* FindMax();
  // out becomes the real 0 when empty, else the removed entry's value.
  void DeleteMin(RValue* out);
  void DeleteMax(RValue* out);
  int32_t GetCount() const { return m_count; }
  int32_t GetValueCapacity() const { return m_valueCapacity; }
  int32_t GetPriorityCapacity() const { return m_priorityCapacity; }
  bool IsEmpty() const { return m_count == 0; }
  // Entry i in storage order (0 to count - 1, unchecked): the debugger's view.
  RValue* ValueAt(int32_t i);
  RValue* PriorityAt(int32_t i);
  void Clear();
  void Copy(const CDS_Priority* source);

  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  using MarkFn = void (*)(const RValue* value, uint32_t* bitset, int32_t bitCount);
  void MarkValues(MarkFn mark, uint32_t* bitset, int32_t bitCount) const;

 private:
  int32_t IndexOfValue(const RValue* value) const;
  int32_t BestIndex(int32_t sign);  // -1 lowest priority, 1 highest; -1 when empty
  void DeleteBest(int32_t sign, RValue* out);
  void RemoveAt(int32_t i);
  // The index, built when the priorities allow it; null while the scan must answer.
  DsPriorityIndex* Index();
  void DropIndex(int32_t scansBeforeRetry);
  void IndexInsert(int32_t i);
  void IndexErase(int32_t i);

  int32_t m_count = 0;
  int32_t m_valueCapacity = 0;
  RValue* m_values = nullptr;
  int32_t m_priorityCapacity = 0;
  RValue* m_priorities = nullptr;
  DsPriorityIndex* m_index = nullptr;
  int32_t m_scansBeforeIndex = 0;  // after a refused index: scans to do before trying again
};

void DsPriority_RegisterBuiltins();
