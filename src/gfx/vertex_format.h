// Vertex layouts that scripts build element by element: offsets, stride, the bit every element
// marks when written (a vertex is complete when all bits are set), the device declaration the
// batcher draws them with, and the table that finds a format by id (0x1000000 | n, n counting the
// finished formats of the game's run, never reused while it runs).
#pragma once
#include <cstdint>

struct VertexElement {
  int32_t offset;
  int32_t type;   // 1..4 floats, 5 colour, 6 four bytes
  int32_t usage;  // 1..14
  uint32_t bit;
};
static_assert(sizeof(VertexElement) == 16);

struct VertexFormat {
  int32_t id = 0;
  int32_t elementCount = 0;
  VertexElement* elements = nullptr;  // memory-manager block of elementCount entries
  uint32_t declaration = 0;           // device handle, 0 when none
  uint32_t bitMask = 0;
  int32_t stride = 0;
  uint32_t usageMask = 0;
};

constexpr int32_t kVertexFormatMaxElements = 32;

// Bytes of an element type; 0 outside 1..6.
int32_t VertexElement_TypeSize(int32_t type);

VertexFormat* VertexFormat_Get(int32_t id);
// Appends the element after the ones present; the new stride.
int32_t VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
void VertexFormat_CreateDeclaration(VertexFormat* format);
void VertexFormat_ReleaseDeclaration(VertexFormat* format);
// Releases every declaration and format (shutdown); the next formats number from 0.
void VertexFormat_FreeAll();
// Releases the declarations only (the device goes); they are made again when a format is drawn.
void VertexFormat_ReleaseDeclarations();
// The device declaration of a custom format id, made on first use; 0 when there is none.
uint32_t VertexFormat_DeclarationOf(int32_t id);
int32_t VertexFormat_StrideOf(int32_t id);

// The format under construction (vertex_format_begin .. vertex_format_end).
bool VertexFormat_Begin();
VertexFormat* VertexFormat_Building();
// The next element's bit: 1 after begin, doubled by every element, 0 after the 32nd.
uint32_t VertexFormat_NextBit();
// Adds an element to the format under construction with the next bit, then doubles it.
void VertexFormat_AddBuildingElement(int32_t type, int32_t usage);
// Files the format under construction: its id, or -1 when none was under construction.
int32_t VertexFormat_End();
// Removes a format; an unknown id does nothing.
void VertexFormat_Delete(int32_t id);

void VertexFormat_RegisterFunctions();
