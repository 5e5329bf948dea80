// The graphics back end's one plug-in point: fills the runner's graphics table, reads the shader
// chunk and registers the graphics builtin groups.
#pragma once
#include "runtime/subsystem_record.h"

struct BuiltinRowSpan;

extern const SubsystemRecord kGfxSubsystem;
// The display's rows of the window group, whose order the runner keeps.
extern const BuiltinRowSpan kGfxWindowRows;

#include <cstddef>
#include <cstdint>

// The archive's hand-overs, in the shapes the chunk loader calls: a texture page's image data, and
// the EMBI chunk of named images.
int32_t Gfx_TextureFromArchive(const uint8_t* data, size_t size, int32_t kind, int32_t flags);
// The size a page declares (GR_Texture_DeclaredSize) and the device's largest texture side.
bool Gfx_TexturePageSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* limit);
bool Gfx_NamedImageChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
