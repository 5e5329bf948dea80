// The archive writer: builds a "FORM" data archive from typed chunk descriptions. Tests build
// fixture archives with it in code; lumarc builds them from a source folder (archive_manifest.h).
//
// Chunks are written in the order they are added. Texts are collected into the STRG chunk (placed
// where Strings() was called, else appended last) and referenced by the offset of their first byte.
// Offsets between chunks (text references, CODE bytecode, the VARI and FUNC reference chains) are
// resolved when the image is built.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumarc {

using Text = std::optional<std::string>;  // nullopt is written as offset 0 (no text)

struct HeaderSpec {
  uint8_t debuggingDisabled = 0;
  uint8_t format = 16;
  Text displayName = "Fixture";
  Text configName = "Default";
  uint32_t lastInstanceId = 100000;
  uint32_t lastTileId = 10000000;
  uint32_t gameId = 0;
  uint8_t identifier[16] = {};
  Text internalName = "Fixture";
  uint32_t majorVersion = 1;
  uint32_t minorVersion = 0;
  uint32_t release = 0;
  uint32_t build = 0;
  uint32_t windowWidth = 640;
  uint32_t windowHeight = 480;
  uint32_t flags = 0;
  uint32_t kept[7] = {};
  Text caption = "Fixture";
  uint64_t field104 = 0;
  uint64_t optionFlags = 0;
  int32_t steamAppId = 0;
  uint32_t field124 = 0;
  std::vector<uint32_t> roomOrder;
  uint32_t keptAfterRooms[10] = {};  // format 14 on with major version 2 or more
  float gameSpeed = 60.0f;
};

struct OptionsSpec {
  bool newLayout = true;
  // Newer layout.
  int32_t marker = -1;
  int32_t version = 2;
  uint64_t flags = 0;
  int32_t scale = 100;
  uint32_t windowColour = 0;
  int32_t colourDepth = 0;
  int32_t resolution = 0;
  int32_t frequency = 0;
  int32_t kept36 = 0;
  int32_t kept40 = 0;
  int32_t unread44[2] = {};
  uint32_t kept52 = 0;
  int32_t kept56 = 0;
  // Older layout: the 35 option words at offsets 0 to 136 (index = offset / 4).
  std::vector<int32_t> oldWords = std::vector<int32_t>(35, 0);
  std::vector<std::pair<std::string, std::string>> constants;
};

struct LanguageSpec {
  struct Language {
    Text name;
    Text region;
    std::vector<Text> texts;  // one per entry
  };
  uint32_t unread = 0;
  std::vector<Text> entries;
  std::vector<Language> languages;
};

struct ScriptSpec {
  bool present = true;  // false: an empty position (offset 0)
  Text name;
  uint32_t code = 0;    // the code index
};

struct CodeEntrySpec {
  std::string name;
  std::vector<uint32_t> words;  // the bytecode
  uint16_t locals = 0;          // format 15 on
  uint16_t arguments = 0;
  // Format 15 on: an entry that shares another entry's bytecode, starting `sharedOffset` bytes in.
  std::string sharesWith;
  uint32_t sharedOffset = 0;
};

// A word of a CODE entry's bytecode that receives the STRG index of a text (the ".s" pushes).
struct CodeTextIndex {
  std::string code;
  uint32_t word = 0;  // index of the word in the entry's bytecode
  std::string text;
};

// An occurrence of a reference: the instruction `offset` bytes into the bytecode of a CODE entry.
struct ReferenceSite {
  std::string code;
  uint32_t offset = 0;
};

struct VariableSpec {
  Text name;
  int32_t kind = -1;  // format 15 on
  int32_t id = 0;     // format 15 on
  std::vector<ReferenceSite> sites;
};

struct VariablesSpec {
  int32_t globals = 0;  // format 15 on
  int32_t instances = 0;
  int32_t locals = 0;
  std::vector<VariableSpec> variables;
};

struct FunctionSpec {
  Text name;
  std::vector<ReferenceSite> sites;
};

struct LocalNamesSpec {
  Text code;
  std::vector<Text> names;
};

struct FunctionsSpec {
  std::vector<FunctionSpec> functions;
  std::vector<LocalNamesSpec> locals;  // format 15 on
};

struct TextureRegionSpec {
  uint16_t fields[10] = {};  // the region's first 20 bytes
  int16_t page = 0;
};

struct TextureSpec {
  uint32_t flags = 0;
  uint32_t extra = 0;  // written when the header's major version is 2 or more
  std::vector<uint8_t> data;
};

// A reference inside a raw chunk: the u32 at byte `at` of the chunk receives the image offset of a
// text (placed in STRG like every other text) or, when there is no text, of byte `position` of the
// same chunk. Records that point at each other (OBJT, ROOM) are written this way.
struct RawReference {
  size_t at = 0;
  Text text;
  size_t position = 0;
};

// ROOM: one entry per room with its background, view, instance and tile lists and, when the layer
// format (flags >> 16) is 2 or more, its layer list. The physics words are written from format 6 on.
struct RoomBackgroundSpec {
  int32_t visible = 0;
  int32_t foreground = 0;
  int32_t index = -1;
  int32_t x = 0;
  int32_t y = 0;
  int32_t htiled = 1;
  int32_t vtiled = 1;
  int32_t hspeed = 0;
  int32_t vspeed = 0;
  int32_t stretch = 0;
};

struct RoomViewSpec {
  int32_t visible = 0;
  int32_t xview = 0;
  int32_t yview = 0;
  int32_t wview = 640;
  int32_t hview = 480;
  int32_t xport = 0;
  int32_t yport = 0;
  int32_t wport = 640;
  int32_t hport = 480;
  int32_t hborder = 32;
  int32_t vborder = 32;
  int32_t hspeed = -1;
  int32_t vspeed = -1;
  int32_t object = -1;
};

struct RoomInstanceSpec {
  int32_t x = 0;
  int32_t y = 0;
  int32_t object = 0;
  int32_t id = 100001;
  int32_t creationCode = -1;  // a code index, -1 none
  float xscale = 1;
  float yscale = 1;
  uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha in the top byte
  float rotation = 0;
  int32_t preCreationCode = -1;
};

struct RoomTileSpec {
  int32_t x = 0;
  int32_t y = 0;
  int32_t background = 0;
  int32_t sourceLeft = 0;
  int32_t sourceTop = 0;
  int32_t width = 16;
  int32_t height = 16;
  int32_t depth = 1000000;
  int32_t id = 10000001;
  float xscale = 1;
  float yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};

// A layer of a room's layer list. Only the fields of its kind are written.
struct RoomLayerBackgroundSpec {
  int32_t visible = 1;
  int32_t foreground = 0;
  int32_t sprite = -1;
  int32_t htiled = 0;
  int32_t vtiled = 0;
  int32_t stretch = 0;
  uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha in the top byte
  float firstFrame = 0;
  float speed = 1;
  int32_t speedType = 0;
};

struct RoomLayerSpriteSpec {
  Text name = "graphic";
  int32_t sprite = 0;
  int32_t x = 0;
  int32_t y = 0;
  float xscale = 1;
  float yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float speed = 1;
  int32_t speedType = 0;
  float frame = 0;
  float rotation = 0;
};

struct RoomLayerSpec {
  Text name = "Layer";
  int32_t id = 0;
  int32_t kind = 2;  // 1 background, 2 instances, 3 assets, 4 tilemap
  int32_t depth = 0;
  float x = 0;
  float y = 0;
  float hspeed = 0;
  float vspeed = 0;
  int32_t visible = 1;
  RoomLayerBackgroundSpec background;  // kind 1
  std::vector<int32_t> instances;      // kind 2
  int64_t instanceCount = -1;          // the count written; -1: the list's size
  bool tileList = true;                // kind 3: false writes offset 0
  std::vector<RoomTileSpec> tiles;
  bool spriteList = true;
  std::vector<RoomLayerSpriteSpec> sprites;
  int32_t tileset = 0;  // kind 4: the width x height cells are written as given
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> cells;
};

struct RoomSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "room0";
  Text caption = "";
  int32_t width = 640;
  int32_t height = 480;
  int32_t speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;  // a code index, -1 none
  uint32_t flags = 0;         // bit 0 views, bit 1 clear window, bit 2 keep the display buffer
  std::vector<RoomBackgroundSpec> backgrounds;
  std::vector<RoomViewSpec> views;
  std::vector<RoomInstanceSpec> instances;
  std::vector<RoomTileSpec> tiles;
  std::vector<RoomLayerSpec> layers;  // written with a layer format of 2 or more
  bool physics = false;
  float gravityX = 0;
  float gravityY = 10;
  float pixelsToMetres = 0.1f;
};

// SOND: one 36-byte entry per sound. AUDO: one {u32 size, bytes} entry per sound data. AGRP: one
// name per audio group.
struct SoundSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "snd0";
  int32_t kind = 0;     // 0 uncompressed, 1..100 streamed, 102 compressed, 103 decoded on load, ...
  Text extension = ".wav";
  Text fileName = "snd0.wav";
  uint32_t effects = 0;
  float volume = 1.0f;
  float pitch = 1.0f;   // the legacy table's pan
  int32_t group = 0;
  int32_t audioIndex = 0;
};

struct AudioDataSpec {
  bool present = true;  // false: an empty index (offset 0)
  std::vector<uint8_t> data;
};

// SHDR: one entry per shader: name, type, the eight source texts (GLSL ES vertex and fragment,
// GLSL vertex and fragment, HLSL vertex and fragment, two further texts) and the attribute names.
// An extension version of 0 or more sets bit 31 of the type and writes the extension block (from
// version 1 the four precompiled {offset, size} pairs, from 2 the two further pairs, all empty).
struct ShaderSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "shd0";
  uint32_t type = 1;
  Text texts[8];
  std::vector<Text> attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  int32_t extensionVersion = 2;  // -1: no extension block
};

// FONT: one 44-byte entry per font with its glyph records, then the 256-entry code table. A font's
// texture region is given by its index in the TPAG chunk.
struct FontGlyphSpec {
  uint16_t character = 32;
  int16_t x = 0, y = 0, width = 0, height = 0, advance = 0, offset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning;
};

struct FontSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "fnt0";
  Text faceName = "Fixture Sans";
  int32_t size = 12;
  bool bold = false;
  bool italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  int32_t antialias = -1;  // -1: not stored; else written as antialias + 1
  int32_t last = 127;
  int32_t region = -1;  // index of a region of the TPAG chunk, -1 none
  float xScale = 1.0f;
  float yScale = 1.0f;
  std::vector<FontGlyphSpec> glyphs;
};

// SPRT: one entry per sprite. Frames name TPAG regions by their index in TexturePages (-1: offset
// 0). A versioned entry writes frame count -1, the version and the kind (then, from major version 2
// on, the playback speed and speed type); its kind 0 data then start with the frame count in layer
// games. kindData is written as it is after the header of a kind 1 or 2 entry.
struct SpriteSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "spr0";
  int32_t width = 16;
  int32_t height = 16;
  int32_t bboxLeft = 0;
  int32_t bboxRight = 15;
  int32_t bboxBottom = 15;
  int32_t bboxTop = 0;
  int32_t transparent = 1;
  int32_t smooth = 0;
  int32_t preload = 1;
  int32_t bboxMode = 0;
  int32_t separateMasks = 0;
  int32_t xOrigin = 0;
  int32_t yOrigin = 0;
  bool versioned = false;
  int32_t version = 1;
  int32_t kind = 0;
  float playbackSpeed = 30.0f;
  int32_t speedType = 0;
  std::vector<int32_t> frames;
  std::vector<std::vector<uint8_t>> masks;  // each height rows of ceil(width / 8) bytes
  std::vector<uint8_t> kindData;
  // Kind 1 with vector data: the vector version word, from version 8 the frames as a region list,
  // then this block (VectorData_Write); kindData is then not written.
  int32_t vectorVersion = 8;
  std::vector<uint8_t> vectorData;
};
// BGND: one entry per background; the region names a TPAG region by its index (-1: offset 0). A
// tile-set version above 1 writes the tile-set words and the tile-frame table.
struct BackgroundSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "bg0";
  int32_t transparent = 0;
  int32_t smooth = 0;
  int32_t preload = 1;
  int32_t region = -1;
  int32_t tileSetVersion = 0;
  int32_t tileSet[7] = {};  // tile width, tile height, x border, y border, columns, frames per tile, tile count
  int32_t further[2] = {};
  std::vector<int32_t> tileFrames;
};

// PATH: one entry per path, its points {x, y, speed}.
struct PathPointSpec {
  float x = 0;
  float y = 0;
  float speed = 100;
};

struct PathSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "path0";
  int32_t kind = 0;  // 1 smooth
  int32_t closed = 0;
  int32_t precision = 4;
  std::vector<PathPointSpec> points;
};

// OBJT: one entry per object with its physics settings and its fifteen event lists; each event runs
// one code unit (its action's code index).
struct ObjectEventSpec {
  int32_t type = 0;  // 0 Create ... 14
  int32_t sub = 0;
  int32_t code = 0;
};

struct ObjectSpec {
  bool present = true;  // false: an empty index (offset 0)
  Text name = "obj0";
  int32_t sprite = -1;
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -100;  // -100: none
  int32_t mask = -1;
  // Physics: shape 0 is a circle (the first point its centre, the second point's x its radius),
  // else a polygon of the points, in pixels about the instance's origin.
  bool physics = false;
  bool sensor = false;
  int32_t shape = 1;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  std::vector<std::pair<float, float>> points;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<ObjectEventSpec> events;
};

// EXTN: packages, each with its files, each with its functions. A function's argument count is
// written from argCount (when absent, the size of argKinds), then every kind of argKinds.
struct ExtensionFunctionSpec {
  bool present = true;  // false: offset 0 in the file's list
  Text name = "ext_function";
  int32_t id = 0;
  int32_t callKind = 12;
  int32_t resultKind = 2;  // 1 text, else real
  Text externalName = "ext_function";
  std::vector<int32_t> argKinds;  // 1 text, else real
  std::optional<int32_t> argCount;
};

struct ExtensionFileSpec {
  bool present = true;  // false: offset 0 in the package's list
  Text fileName = "ext.so";
  Text finalFunction;  // written before the init function
  Text initFunction;
  int32_t kind = 1;
  std::vector<ExtensionFunctionSpec> functions;
};

struct ExtensionPackageSpec {
  bool present = true;  // false: offset 0 in the chunk's list
  Text name = "ext_package";
  Text secondText;
  Text thirdText;
  std::vector<ExtensionFileSpec> files;
};

// Where a chunk landed in a built image.
struct ChunkPlacement {
  std::string tag;
  uint32_t dataOffset;
  uint32_t size;
};

struct BuiltArchive {
  std::vector<uint8_t> bytes;
  std::vector<ChunkPlacement> chunks;
  // The data offset of the first chunk with this tag; 0 when there is none.
  uint32_t DataOffset(const std::string& tag) const;
  // The image offset of a text the writer placed in STRG; 0 when it holds no such text.
  uint32_t TextOffset(const std::string& text) const;
  // The image offset of a CODE entry's bytecode; 0 when there is none.
  uint32_t CodeOffset(const std::string& name) const;

  std::vector<std::pair<std::string, uint32_t>> texts;
  std::vector<std::pair<std::string, uint32_t>> code;
};

class ArchiveWriter {
 public:
  ArchiveWriter();
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // The format number and major version the code, VARI, FUNC and TXTR layouts follow; Header sets
  // both from its spec.
  void SetFormat(uint8_t format, uint32_t majorVersion = 1);

  void Header(const HeaderSpec& spec, const std::string& tag = "GEN8");
  void Options(const OptionsSpec& spec);
  void Languages(const LanguageSpec& spec);
  void Scripts(const std::vector<ScriptSpec>& scripts);
  void GlobalInit(const std::vector<uint32_t>& codes);
  void Code(const std::vector<CodeEntrySpec>& entries, const std::vector<CodeTextIndex>& texts = {});
  void Variables(const VariablesSpec& spec);
  void Functions(const FunctionsSpec& spec);
  void TexturePages(const std::vector<TextureRegionSpec>& regions);
  void Textures(const std::vector<TextureSpec>& textures);
  void Rooms(const std::vector<RoomSpec>& rooms);
  void Sounds(const std::vector<SoundSpec>& sounds);
  void AudioData(const std::vector<AudioDataSpec>& entries);
  void AudioGroups(const std::vector<Text>& names);
  void Shaders(const std::vector<ShaderSpec>& shaders);
  // An empty code table writes codes 0-127 as themselves and 128-255 as '?'.
  void Fonts(const std::vector<FontSpec>& fonts, const std::vector<uint16_t>& codeTable = {});
  void Sprites(const std::vector<SpriteSpec>& sprites);
  void Backgrounds(const std::vector<BackgroundSpec>& backgrounds);
  void Paths(const std::vector<PathSpec>& paths);
  void Objects(const std::vector<ObjectSpec>& objects);
  void Extensions(const std::vector<ExtensionPackageSpec>& packages);
  void Strings();
  // Any other chunk, written as given.
  void Raw(const std::string& tag, const std::vector<uint8_t>& data);
  // As Raw, with references filled when the image is built; false (nothing added) when a reference
  // does not lie inside the data or points past its end.
  bool Raw(const std::string& tag, const std::vector<uint8_t>& data, const std::vector<RawReference>& references);

  // The image; false (with a reason) when a reference cannot be resolved.
  bool Build(BuiltArchive* out, std::string* error) const;

 private:
  struct Chunk;
  std::vector<Chunk*> chunks_;
  uint8_t format_ = 16;
  uint32_t majorVersion_ = 1;
  Chunk* Add(const std::string& tag);
};

}  // namespace lumarc
