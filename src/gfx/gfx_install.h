// The graphics back end's one plug-in point: fills the graphics table of the libraries below, reads
// the shader chunk and registers the graphics builtin groups.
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
int32_t Graphics_TextureFromArchive(const uint8_t* data, size_t size, int32_t kind, int32_t flags);
// The size a page declares (Graphics_Texture_DeclaredSize) and the device's largest texture side.
bool Graphics_TexturePageSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* limit);
bool Graphics_NamedImageChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);

// The device at the window's size, in the options' display mode when they ask to change it.
bool Graphics_StartUp(int32_t width, int32_t height, uint32_t headerFlags);
// The view's area and bounds for culling and the 2-D transform.
void Graphics_SetViewAreaAndBounds(float x, float y, float width, float height, float angle);
// The device and what it owns (shader programs, device buffers, declarations) at the end of a pass.
void Graphics_ShutdownAll();
