// One script value written into a buffer as a sequence of typed writes (so the bytes follow the
// buffer's own rules) and read back; saved games store instance and global variables this way.
//
// Form: the kind word (buffer_s32, marks cut off), then by kind: number and bool a buffer_f64;
// string a buffer_string; array the row count, then per row its length and its cells; pointer a
// buffer_u64; int32 a buffer_s32; int64 a buffer_u64. Other kinds write the kind word alone.
#pragma once
#include <cstdint>

#include "data/buffer.h"

struct RValue;

// Arrays nested deeper than this, or holding themselves, are written as undefined and refused when
// read.
constexpr int32_t kSerialiseMaxDepth = 256;

// Whether every write went in.
bool RValue_Serialise(const RValue* value, IBuffer* buffer);
// Reads one value into *value (its old payload released or empty; its flags are kept). Nothing in
// the buffer is trusted: a count beyond the bytes left, nesting past kSerialiseMaxDepth, an unknown
// kind word or data that runs out gives false, and then the value and the buffer's position are as
// they were. A stored pointer reads back as undefined; vec, accessor and iterator kinds too.
bool RValue_Deserialise(RValue* value, IBuffer* buffer);

int32_t IBuffer_WriteS32(IBuffer* buffer, int32_t v);
// A buffer_s32 read taken as Arg_GetInt32 takes it (-3 when the data ran out).
int32_t IBuffer_ReadS32(IBuffer* buffer);
