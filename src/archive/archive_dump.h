// A text description of an archive for people and tests: one "Process Chunk" line per chunk as the
// load writes it, then the header's fields, the options and the language table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the description to `out`. Answers 0, or 1 when the image is not an archive or is damaged
// (the reason goes to `err`). Nothing of the runner's state changes.
int Archive_Dump(const uint8_t* image, size_t size, std::FILE* out, std::FILE* err);
