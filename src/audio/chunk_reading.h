// Reading the audio chunks of an archive image (little-endian words, texts at image offsets, offset
// tables), shared by the sound tables of both audio systems and the group files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

uint32_t AudioChunk_U32(const uint8_t* p);
float AudioChunk_F32(const uint8_t* p);
// A text at an image offset: "" for offset 0; false when it does not end inside the image.
bool AudioChunk_ImageText(const uint8_t* image, size_t imageSize, uint32_t offset, std::string* out);
// The count of a chunk body's offset table: false when the table does not fit (an empty body has
// no entries).
bool AudioChunk_OffsetTable(const uint8_t* body, size_t size, uint32_t* count);
