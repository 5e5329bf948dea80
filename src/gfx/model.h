// 3-D models: lists of drawing commands (primitive begin and end, vertices of eight kinds, the six
// shapes) that scripts record once. Drawing a model replays its commands into a graphics recording
// kept per texture, and later draws with that texture draw the recording. Models are saved to and
// loaded from a small text format, in a file or in a byte buffer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GraphicsRecording;

enum ModelCommandKind : int32_t {
  kModelBegin = 0,
  kModelEnd = 1,
  kModelVertex = 2,
  kModelVertexColour = 3,
  kModelVertexTexture = 4,
  kModelVertexTextureColour = 5,
  kModelVertexNormal = 6,
  kModelVertexNormalColour = 7,
  kModelVertexNormalTexture = 8,
  kModelVertexNormalTextureColour = 9,
  kModelBlock = 10,
  kModelCylinder = 11,
  kModelCone = 12,
  kModelEllipsoid = 13,
  kModelWall = 14,
  kModelFloor = 15,
};

// Values are numbered 1 to 10 as in the file. Each holds the bits of a float32, or of an int32 in
// the int slots (colours, the closed flag and step counts); values a command does not use are 0.
struct ModelCommand {
  int32_t kind = 0;
  uint32_t value[10] = {};
  float Float(int32_t n) const;
  int32_t Int(int32_t n) const;
  void SetFloat(int32_t n, float f);
  void SetInt(int32_t n, int32_t i);
};
// Whether value n (1..10) of a command of the kind is an int slot.
bool ModelCommand_IsIntSlot(int32_t kind, int32_t n);

struct Model {
  std::vector<ModelCommand> commands;
  std::vector<GraphicsRecording*> recordings;  // one per texture value drawn with, in order made
};

// Ids are slot indices; a destroyed model leaves an empty slot that the next create takes.
int32_t Model_Create();
void Model_Destroy(int32_t id);
// Null for an id outside the table or an empty slot.
Model* Model_Get(int32_t id);
// Every model destroyed and the table emptied (tests, shutdown).
void Model_FreeAll();
// The device buffers of every recording released; the next draws make them again.
void Model_ReleaseDeviceBuffers();

void Model_Clear(Model* m);
void Model_AddCommand(Model* m, const ModelCommand& c);

// The model as the text of its file: "100", the count, one line a command.
std::string Model_ToFileText(const Model* m);
// Writes the text through the file layer into the save area; false when the name is refused or the
// write fails.
bool Model_SaveFile(const Model* m, const char* name);
// Each line written at the buffer's position as a buffer string (with its terminating NUL), then the
// position back to 0; false when the id names no buffer.
bool Model_SaveBuffer(const Model* m, int32_t buffer);
// Clears the model, then reads the text. False, with nothing more loaded, when the first line is not
// exactly "100", a command line does not parse (the commands before it stay), or there are fewer
// command lines than the count says. The count never sizes more than the lines present.
bool Model_LoadText(Model* m, const uint8_t* data, int64_t size);
// A full path the file layer mapped.
bool Model_LoadFile(Model* m, const char* path);
bool Model_LoadBuffer(Model* m, int32_t buffer);

// Draws the model offset by (x, y, z) with the texture value (-1, a texture id or a region handle).
void Model_Draw(Model* m, float x, float y, float z, int64_t texture);

// d3d_model_* rows (model_builtins.cpp).
void Model_AddRows();
