// The value encoding of the ds text forms and the reading state that keeps a hostile text from
// making the reader allocate without bound or recurse without end.
#pragma once
#include <cstdint>

struct RValue;
class ByteStream;

// Reading modes: the current form, every value as a string (the legacy flag), the older form.
enum : int32_t {
  kDsReadCurrent = 0,
  kDsReadLegacy = 1,
  kDsReadOlder = 2,
};

// Arrays nested deeper than this are written as undefined and refused when read.
constexpr int32_t kDsMaxArrayDepth = 256;

// Appends one value: its whole kind word, then the payload of its kind. An array that holds
// itself is written as undefined where it recurs.
void WriteValue(ByteStream* stream, const RValue* v);

// Every item a count names takes bytes of its own in a whole text (a value its kind word, an array
// row its length, a text its characters), so the counts of one text together claim no more bytes
// than it holds. A text cut short reads its missing tail as zeros: its counts may claim this many
// bytes beyond its own, and no more, so a text of n bytes makes O(n) values.
constexpr int64_t kDsReadShortTail = 512;

struct DsReader {
  ByteStream* stream = nullptr;
  int32_t mode = kDsReadCurrent;
  int32_t depth = 0;
  bool failed = false;
  int64_t claimed = 0;  // bytes the counts read so far claim
};

// Replaces the target with one value. Counts past the text's claim, or nesting deeper than
// kDsMaxArrayDepth, fail the read (the target is left a valid value to release).
bool ReadValue(RValue* target, DsReader* reader);

// The mode of a text's values: legacy flag, else older header, else current.
int32_t Ds_ReadModeFor(int32_t header, int32_t currentHeader, bool legacy);
// Reads a count of items of at least bytesPerItem bytes each and adds them to the text's claim;
// false (the reader failed) for a negative count or one that takes the claim past the text.
bool Ds_ReadCount(DsReader* reader, int32_t bytesPerItem, int32_t* count);
// The same rule for a count already read.
bool Ds_AcceptCount(DsReader* reader, int64_t n, int32_t bytesPerItem);
// A zero-filled block of n values read in order (null for n = 0); false when a value fails, and
// then nothing is left allocated.
bool Ds_ReadValueBlock(DsReader* reader, int32_t n, RValue** block);
// Releases n values in full, then the block.
void Ds_FreeValueBlock(RValue* block, int32_t n);
// A zero-filled block of n values (real 0), null for n <= 0.
RValue* Ds_NewValueBlock(int64_t n);
