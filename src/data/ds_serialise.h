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

struct DsReader {
  ByteStream* stream = nullptr;
  int32_t mode = kDsReadCurrent;
  int32_t depth = 0;
  bool failed = false;
};

// Replaces the target with one value. A count the remaining bytes cannot hold, or nesting deeper
// than kDsMaxArrayDepth, fails the read (the target is left a valid value to release).
bool ReadValue(RValue* target, DsReader* reader);

// The mode of a text's values: legacy flag, else older header, else current.
int32_t Ds_ReadModeFor(int32_t header, int32_t currentHeader, bool legacy);
// Reads a count that must lie in 0 .. remaining bytes / bytesPerItem; false otherwise.
bool Ds_ReadCount(DsReader* reader, int32_t bytesPerItem, int32_t* count);
// A zero-filled block of n values read in order (null for n = 0); false when a value fails, and
// then nothing is left allocated.
bool Ds_ReadValueBlock(DsReader* reader, int32_t n, RValue** block);
// Releases n values in full, then the block.
void Ds_FreeValueBlock(RValue* block, int32_t n);
// A zero-filled block of n values (real 0), null for n <= 0.
RValue* Ds_NewValueBlock(int64_t n);
