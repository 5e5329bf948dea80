// CRC-32 over the reflected polynomial 0xEDB88320, register started at 0xFFFFFFFF and returned
// without the final inversion: the hash of map keys.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t Ds_Crc32(const void* bytes, size_t length);
// Up to the terminator; a null text gives 0xFFFFFFFF.
uint32_t Ds_Crc32Text(const char* text);
