// What other drawing code asks of a sprite by its index (sprite fonts, room drawing, collisions),
// without the sprite record's header. Every query is safe for an index that names no sprite.
#pragma once
#include <cstdint>

class CSprite;
class CInstance;
struct TextureRegion;

// The record in a slot; null for an index outside the table or an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_GetCount();
// 0 for no sprite.
int32_t Sprite_FrameCount(int32_t index);
int32_t Sprite_Width(int32_t index);
int32_t Sprite_Height(int32_t index);
// False (and 0, 0) for no sprite.
bool Sprite_Origin(int32_t index, int32_t* xOrigin, int32_t* yOrigin);
// The frame's texture-page region (the frame wrapped into the count); null when the sprite has no
// such frame or draws from a texture of its own (then Sprite_FrameTextureId answers).
const TextureRegion* Sprite_FrameRegion(int32_t index, int32_t frame);
// The frame's own texture id for run-time sprites; -1 otherwise.
int32_t Sprite_FrameTextureId(int32_t index, int32_t frame);
// The frame's ink rectangle {left, top, right, bottom}; false (all 0) for no such frame.
bool Sprite_FrameInk(int32_t index, int32_t frame, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The sprite's bounding box (inclusive) and whether it has precise masks; false for no sprite.
bool Sprite_BoundingBox(int32_t index, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
bool Sprite_IsPrecise(int32_t index);

// The general draw of a sprite by index; nothing for no sprite.
void Sprite_DrawFrame(int32_t index, int32_t frame, float x, float y, float xScale, float yScale, float angle,
                      int32_t colour, float alpha);
// An instance's default draw (the room's draw when it has no Draw event): the plain draw when the
// scales are 1, the angle 0, the blend white and the alpha 1, else the general draw. frame is the
// image index already converted by the caller.
void Sprite_DrawInstance(CInstance* instance, int32_t frame);
// draw_self: the instance's sprite with floor(image_index); "Trying to draw non-existing sprite."
// when its sprite_index names none.
void Sprite_DrawSelf(CInstance* instance);
// The instance whose sprite is being drawn (null otherwise).
CInstance* Sprite_DrawingInstance();
