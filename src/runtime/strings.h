// Plain-text helpers of the runtime's strings; texts come from the memory manager.
#pragma once
#include <cstdint>

// A terminated copy of the text; null gives null.
char* String_Duplicate(const char* text);
// A new text a followed by b; a null side gives a copy of the other, both null give null.
char* String_Concat(const char* a, const char* b);
// Position of the first zero among the first maximum bytes, else maximum.
int32_t String_LengthBounded(const char* bytes, int32_t maximum);
