// Lists: ordered, growable arrays of values that may own nested maps and lists through marks.
#pragma once
#include <cstdint>

struct RValue;
struct DsOwnedList;

class CDS_List {
 public:
  CDS_List() = default;
  virtual ~CDS_List();  // clears (destroying owned structures), then releases the array
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const RValue* value);
  void Insert(int32_t index, const RValue* value);
  // Stores at index, extending the list; old (when given) receives the value the slot held.
  void Set(int32_t index, const RValue* value, RValue* old);
  void Replace(int32_t index, const RValue* value);
  void Delete(int32_t index);
  // Empties the list under DsMutex, destroying the structures its marks own.
  void Clear();
  // Becomes a copy of the source (null clears). Nested structures the source owns are copied too,
  // so each list owns its own.
  void Copy(const CDS_List* source);
  int32_t FindIndex(const RValue* value) const;
  void Sort(bool ascending);
  void Shuffle();
  RValue* GetItem(int32_t index);
  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }
  bool IsEmpty() const { return m_count == 0; }

  // A new memory-manager text the caller releases.
  char* WriteText() const;
  // False when the text is absent, not a list text, or refused as malformed; the list is then
  // unchanged.
  bool ReadText(const char* text, bool legacy);

  using MarkFn = void (*)(const RValue* value, uint32_t* bitset, int32_t bitCount);
  void MarkValues(MarkFn mark, uint32_t* bitset, int32_t bitCount) const;

  // Releases every value, adding the structures they own to `owned`; the list is left empty.
  void ReleaseValues(DsOwnedList* owned);
  // Takes over a block of `capacity` values holding `count` list values; the old block (whose
  // values the caller has released) is freed.
  void Adopt(RValue* items, int32_t capacity, int32_t count);
  RValue* Items() { return m_items; }

 private:
  void Grow(int32_t capacity);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_items = nullptr;
};

// The list of an id, reporting a bad one.
CDS_List* DsList_Find(int32_t id);

// Runner helpers (main thread); a bad id reports as the builtins do.
int32_t DsListCreate();
void DsListClear(int32_t id);
void DsListAddInt64(int32_t id, int64_t value);
// Appends the map id marked as owned by the list.
void DsListAddMap(int32_t id, int32_t mapId);

// ds_list_destroy without a script call: an id outside the table reports, an empty slot is ignored.
void DsList_DestroyById(int32_t id);

void DsList_RegisterBuiltins();
