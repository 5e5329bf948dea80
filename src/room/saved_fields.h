// Typed fields of a saved game's blocks: writes through the buffer's scratch value, and reads that
// stop at the end of the data (the first short read marks the block damaged, later reads give 0).
#pragma once
#include <cstdint>

class IBuffer;

void SavedField_Put(IBuffer* buffer, int32_t type, double value);

struct SavedFieldReader {
  IBuffer* buffer;
  bool ok = true;

  // Bytes holding data after the position.
  int64_t Left() const;
  double Number(int32_t type);
  int32_t Int();
  uint32_t U32();
  bool Bool() { return Int() != 0; }
  float Float();
  // A new owned text; null for the byte that stands for no text, and when damaged.
  char* Text();
  // A count of records of at least minBytes each, refused when they cannot fit in what is left.
  int32_t Count(int64_t minBytes);
};
