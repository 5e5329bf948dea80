// Vector sprites: a table of pre-triangulated shapes and bitmaps and a timeline of display lists,
// read from an archive entry or a ".kws" file, drawn with anti-aliasing fringes, gradient and bitmap
// fills and stencil masks. Coordinates inside the data are twentieths of a pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CSprite;

// Most points, fringe normals or line points one subshape may send through the scratch arrays.
constexpr int32_t kVectorMaxPoints = 65536;
// Most masks draw_shape keeps stacked.
constexpr int32_t kShapeMaskStackLimit = 256;

enum VectorObjectKind : int32_t { kVectorEmpty = 0, kVectorShape = 1, kVectorBitmap = 2 };
enum VectorFillKind : int32_t { kFillSolid = 1, kFillGradient = 2, kFillBitmap = 3 };

struct VectorObject {
  int32_t kind = kVectorEmpty;
  int32_t id = 0;
  virtual ~VectorObject() = default;
};

struct VectorGradientStop {
  int32_t ratio;
  uint32_t colour;  // ARGB
};

struct VectorFillStyle {
  int32_t kind = 0;
  uint32_t colour = 0;  // solid, ARGB
  // Gradient: 0 linear, 1 radial; its own texture (-1 until made) or a frame region.
  int32_t gradientType = 0;
  int32_t regionIndex = -1;
  std::vector<VectorGradientStop> stops;
  int32_t texture = -1;
  // Bitmap: 0 and 2 repeat, 1 and 3 clamp; the bitmap object's id and table index (-1: none).
  int32_t fillType = 0;
  int32_t bitmapId = 0;
  int32_t bitmapIndex = -1;
  float matrix[16] = {};  // gradient and bitmap fills: x' = a x + c y + tx, y' = b x + d y + ty
};

struct VectorSubshape {
  std::vector<float> fillPoints;        // x, y pairs
  std::vector<uint16_t> fillTriangles;  // 3 indices each
  std::vector<uint16_t> fillEdges;      // fringe edges, 2 indices each
  std::vector<float> fillNormals;       // x, y per fill point
  std::vector<float> linePoints;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> lineEdges;
  std::vector<float> lineNormals;
  std::vector<uint16_t> extraPairs;  // kept, not drawn
  int32_t fillStyle = -1;
  int32_t lineStyle = -1;
  int32_t extra = 0;
  int32_t FillPointCount() const { return static_cast<int32_t>(fillPoints.size() / 2); }
};

struct VectorStyleGroup {
  std::vector<VectorSubshape> subshapes;
  std::vector<VectorFillStyle*> fills;  // null for an unknown kind
  std::vector<uint32_t> lineColours;    // ARGB
};

struct VectorShape : VectorObject {
  int32_t header[4] = {};
  std::vector<VectorStyleGroup> groups;
  ~VectorShape() override;
};

struct VectorBitmap : VectorObject {
  int32_t texture = -1;  // own texture, -1 until made
  int32_t regionIndex = -1;  // -1: own texture; else one of the sprite's frame regions
  int32_t width = 0, height = 0;
  ~VectorBitmap() override;
};

struct VectorDisplayObject {
  int32_t present = 0;
  int32_t index = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};  // blue, green, red, alpha
  int32_t add[4] = {};
  int32_t fringeAdd[4] = {};
  float bounds[4] = {};
  float matrix[16] = {};
};

struct VectorFrame {
  std::vector<VectorDisplayObject> objects;
  float bounds[4] = {};  // left, right, top, bottom
};

struct VectorTimeline {
  std::vector<VectorFrame> frames;
  int32_t header = 0;
  float left = 0, right = 0, top = 0, bottom = 0;
  int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }
};

struct VectorData {
  std::vector<VectorObject*> objects;
  VectorTimeline* timeline = nullptr;
  bool fromArchive = false;
  int32_t regionCount = 0;  // the sprite's frame regions (gradients and bitmaps may draw from them)
  ~VectorData();
};

// Bytes of collision masks and decoded bitmaps that the vector sprites of one archive, or one
// file, may make in all (a mask byte per pixel, four per bitmap pixel).
constexpr uint64_t kVectorMadeBytes = uint64_t{256} << 20;
struct VectorBudget {
  uint64_t left = kVectorMadeBytes;
  uint64_t refused = 0;  // what a block refused for the budget declared
};

// Reads vector data into the sprite (items, timeline, masks, bounds). Every count, array and offset
// is checked against the bytes left: a damaged block leaves the sprite without vector data (false).
// What its masks and bitmaps declare is charged to the budget (a fresh one when null) before any
// of it is made; a block over what is left is refused with the amount in budget->refused.
bool VectorSprite_Load(CSprite* sprite, const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin,
                       bool fromArchive, VectorBudget* budget = nullptr);

// The colour of a gradient at a ratio (0..255), ARGB.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& gradient, int32_t ratio);
// Fills pixels with the gradient's texture image: 256 x 1 (linear) or 64 x 64 (radial); false for
// other types. Width and height come back through the pointers.
bool VectorGradient_Pixels(const VectorFillStyle& gradient, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height);
void VectorGradient_CreateTexture(VectorFillStyle* gradient);

// Drawing and testing (the whole-frame draw, draw_shape, collision_shape, draw_shape_string).
// DrawFrame answers the triangles it emitted (fills, lines, two per fringe edge; masks included).
int32_t VectorSprite_DrawFrame(CSprite* sprite, int32_t frame, float xOrigin, float yOrigin, float x, float y,
                            float xScale, float yScale, float angle, int32_t colour, float alpha);
int32_t VectorSprite_DrawShape(CSprite* sprite, int32_t shapeId, int32_t depth, int32_t clipDepth, float x, float y,
                               float xScale, float yScale, float angle, int32_t colour, int32_t addColour,
                               float alpha);
bool VectorSprite_CollideShape(CSprite* sprite, int32_t shapeId, float x, float y, float angle, float xScale,
                               float yScale, float px, float py);
void VectorSprite_DrawShapeString(CSprite* sprite, int32_t shapeId, const char* text);
// Masks draw_shape has stacked now (tests and the end call read it).
int32_t VectorSprite_ShapeMaskDepth();
const VectorObject* VectorSprite_FindObject(const CSprite* sprite, int32_t id);
