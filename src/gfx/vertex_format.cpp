/*
 * Builds, files and looks up vertex formats, and makes their device declarations. One format at a
 * time is under construction: begin opens it, added elements extend its stride and bit mask, and
 * end gives it an id and puts it in the hash map, where lookups find it. Declarations live no
 * longer than the device: they are released when it goes and made again on demand, while the
 * formats stay.
 */
#include "gfx/vertex_format.h"

#include <cstring>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "runtime/console.h"
#include "runtime/hash.h"
#include "runtime/memory_manager.h"

namespace {

struct FormatTable {
  ChainHash map;
  // Result of the last lookup, null after a miss; it must not outlive its format.
  VertexFormat* cached = nullptr;
  int32_t nextNumber = 0;
  VertexFormat* building = nullptr;
  uint32_t nextBit = 0;
};
FormatTable g_Formats;

ChainHash* Map() {
  if (g_Formats.map.m_buckets == nullptr) ChainHash_Init(&g_Formats.map, 128);
  return &g_Formats.map;
}

// Does not touch the map or the cache; the callers clear the format out of both.
void DeleteFormat(VertexFormat* f) {
  VertexFormat_ReleaseDeclaration(f);
  Memory_Free(f->elements);
  delete f;
}

}  // namespace

int32_t VertexElement_TypeSize(int32_t type) {
  switch (type) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    case 4: return 16;
    case 5:
    case 6: return 4;
    default: return 0;
  }
}

VertexFormat* VertexFormat_Get(int32_t id) {
  if (g_Formats.cached != nullptr && g_Formats.cached->id == id) return g_Formats.cached;
  g_Formats.cached = static_cast<VertexFormat*>(ChainHash_Find(Map(), id));
  return g_Formats.cached;
}

int32_t VertexFormat_AddElement(VertexFormat* f, int32_t type, int32_t usage, uint32_t bit) {
  int32_t offset = 0;
  // An offset is the sum of the sizes before it: a 3D position, a colour and a texcoord (types 3,
  // 5, 2) get 0, 12 and 16, and the stride ends at 24.
  for (int32_t i = 0; i < f->elementCount; ++i) offset += VertexElement_TypeSize(f->elements[i].type);
  f->elements = static_cast<VertexElement*>(
      Memory_Realloc(f->elements, sizeof(VertexElement) * static_cast<size_t>(f->elementCount + 1)));
  f->elements[f->elementCount++] = VertexElement{offset, type, usage, bit};
  f->bitMask |= bit;
  f->stride = offset + VertexElement_TypeSize(type);
  f->usageMask |= 1u << (usage & 31);
  return f->stride;
}

void VertexFormat_CreateDeclaration(VertexFormat* f) {
  if (g_Device == nullptr || f->declaration != 0) return;
  DeviceVertexElement elements[kVertexFormatMaxElements];
  const int32_t n = f->elementCount < kVertexFormatMaxElements ? f->elementCount : kVertexFormatMaxElements;
  for (int32_t i = 0; i < n; ++i) {
    int32_t index = 0;
    // Numbers the elements that share a usage: of two texcoords the first gets index 0 and the
    // second 1.
    for (int32_t j = 0; j < i; ++j) index += f->elements[j].usage == f->elements[i].usage ? 1 : 0;
    // Offsets are 16-bit in the declaration.
    elements[i] = DeviceVertexElement{f->elements[i].offset & 0xFFFF, f->elements[i].type, f->elements[i].usage, index};
  }
  f->declaration = g_Device->CreateVertexDeclaration(elements, n);
  if (f->declaration == 0) DebugConsole.Output("Could not create native vertex format\n");
}

void VertexFormat_ReleaseDeclaration(VertexFormat* f) {
  if (f->declaration != 0 && g_Device != nullptr) g_Device->ReleaseVertexDeclaration(f->declaration);
  // Forgotten even without a device, so that the next draw asks for a new declaration.
  f->declaration = 0;
}

void VertexFormat_FreeAll() {
  // Batched vertices name their format by id, so pending ones go out while the formats still
  // exist.
  GraphicsFlush();
  ChainHashIter it;
  for (void* v = ChainHashIter_Begin(&it, Map()); v != nullptr; v = ChainHashIter_Next(&it)) {
    DeleteFormat(static_cast<VertexFormat*>(v));
  }
  ChainHash_Clear(Map(), kChainHashKeep);
  g_Formats.cached = nullptr;
  if (g_Formats.building != nullptr) DeleteFormat(g_Formats.building);
  g_Formats.building = nullptr;
  g_Formats.nextBit = 0;
  // Nothing can name an old format any more: the next game's formats number from 0 again.
  g_Formats.nextNumber = 0;
}

void VertexFormat_ReleaseDeclarations() {
  ChainHashIter it;
  for (void* v = ChainHashIter_Begin(&it, Map()); v != nullptr; v = ChainHashIter_Next(&it)) {
    VertexFormat_ReleaseDeclaration(static_cast<VertexFormat*>(v));
  }
}

uint32_t VertexFormat_DeclarationOf(int32_t id) {
  VertexFormat* f = VertexFormat_Get(id);
  if (f == nullptr) return 0;
  if (f->declaration == 0) VertexFormat_CreateDeclaration(f);
  return f->declaration;
}

int32_t VertexFormat_StrideOf(int32_t id) {
  const VertexFormat* f = VertexFormat_Get(id);
  return f != nullptr ? f->stride : 0;
}

bool VertexFormat_Begin() {
  if (g_Formats.building != nullptr) return false;
  g_Formats.building = new VertexFormat();
  g_Formats.nextBit = 1;
  return true;
}

VertexFormat* VertexFormat_Building() { return g_Formats.building; }

uint32_t VertexFormat_NextBit() { return g_Formats.nextBit; }

void VertexFormat_AddBuildingElement(int32_t type, int32_t usage) {
  if (g_Formats.building == nullptr || g_Formats.nextBit == 0) return;
  VertexFormat_AddElement(g_Formats.building, type, usage, g_Formats.nextBit);
  // After the 32nd element the bit is shifted out to 0 and further elements are ignored, which
  // keeps a format within kVertexFormatMaxElements.
  g_Formats.nextBit <<= 1;
}

int32_t VertexFormat_End() {
  VertexFormat* f = g_Formats.building;
  if (f == nullptr) return -1;
  f->id = kVertexFormatCustom | g_Formats.nextNumber++;
  ChainHash_Insert(Map(), f->id, f);
  // Without a device this does nothing; VertexFormat_DeclarationOf then makes the declaration when
  // it is first asked for.
  VertexFormat_CreateDeclaration(f);
  g_Formats.building = nullptr;
  g_Formats.nextBit = 0;
  return f->id;
}

void VertexFormat_Delete(int32_t id) {
  GraphicsFlush();
  // Vertex buffers may still hold this id; as its number is not reused during the run, submit
  // finds no format for them and reports it instead of drawing with another layout.
  auto* f = static_cast<VertexFormat*>(ChainHash_Find(Map(), id));
  if (f == nullptr) return;
  if (g_Formats.cached == f) g_Formats.cached = nullptr;
  ChainHash_Remove(Map(), id);
  DeleteFormat(f);
}
