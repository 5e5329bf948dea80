/*
 * Keeps 3-D models in a table indexed by id, each a list of commands with ten numbered values, and
 * saves, loads and draws them. Loading turns text lines back into commands, and saving prints them
 * in the same layout. Drawing looks for a recording made for the given texture; when there is no
 * usable one, it replays the commands while g_Prim3D.recording points at a new recording, then
 * draws that. ModelCommand_IsIntSlot decides for saving, loading and argument reading alike
 * whether a value is an integer or a float. Models own their recordings, and clearing or
 * destroying a model frees them.
 */
#include "gfx/model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_layer.h"
#include "gfx/graphics_recording.h"
#include "gfx/primitive3d.h"
#include "gfx/texture_table.h"
#include "runtime/memory_manager.h"

namespace {

// Owns the models. The index is the script's id, so entries are set to null on destroy and not
// erased, which would shift the ids after them.
std::vector<Model*> g_models;

// Copies the bit pattern without converting the number: 1.0f gives 0x3F800000.
uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// A file's number in an int slot, truncated toward zero; 0 for what no int32 holds.
int32_t IntOfNumber(double d) {
  // The cast is undefined outside the int32 range, so the range is tested first. The lower bound
  // is one less than the minimum because -2147483648.5 still truncates to a valid value. The test
  // is negated so that NaN, which fails both comparisons, also gives 0.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
  return static_cast<int32_t>(d);
}

// Both slot types fit a double exactly, which lets the savers print every value with one format.
double NumberOf(const ModelCommand& c, int32_t n) {
  return ModelCommand_IsIntSlot(c.kind, n) ? static_cast<double>(c.Int(n)) : static_cast<double>(c.Float(n));
}

void FreeRecordings(Model* m) {
  for (GraphicsRecording* r : m->recordings) {
    GraphicsRecording_Free(r);
    delete r;
  }
  m->recordings.clear();
}

// The next line: NUL, CR and LF bytes before it are skipped; it runs to the next of them or the end.
bool ReadLine(const uint8_t* data, int64_t size, int64_t* at, std::string* line) {
  // Skipping separators first means blank lines vanish, and the newline followed by NUL that
  // Model_SaveBuffer leaves after each line counts as one break.
  int64_t i = *at;
  while (i < size && (data[i] == 0 || data[i] == '\r' || data[i] == '\n')) ++i;
  if (i >= size) {
    *at = i;
    return false;
  }
  const int64_t start = i;
  while (i < size && data[i] != 0 && data[i] != '\r' && data[i] != '\n') ++i;
  line->assign(reinterpret_cast<const char*>(data + start), static_cast<size_t>(i - start));
  *at = i;
  return true;
}

// Takes the position by value, so the caller's own place in the text does not move.
int64_t CountLines(const uint8_t* data, int64_t size, int64_t at) {
  int64_t lines = 0;
  std::string ignored;
  while (ReadLine(data, size, &at, &ignored)) ++lines;
  return lines;
}

bool ParseCommand(const std::string& line, ModelCommand* c) {
  float f[10];
  int32_t kind = 0;
  const int read = std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &kind, &f[0], &f[1], &f[2], &f[3],
                               &f[4], &f[5], &f[6], &f[7], &f[8], &f[9]);
  // The kind and all ten values must be there, even for a command that uses none of them. The kind
  // itself is not checked; Replay ignores numbers it does not know.
  if (read != 11) return false;
  *c = ModelCommand{};
  c->kind = kind;
  for (int32_t n = 1; n <= 10; ++n) {
    if (ModelCommand_IsIntSlot(kind, n)) {
      c->SetInt(n, IntOfNumber(f[n - 1]));
    } else {
      c->SetFloat(n, f[n - 1]);
    }
  }
  return true;
}

// Whether a recording made for the texture value can still be drawn with it.
bool StillValid(const GraphicsRecording* r, int64_t texture) {
  // Without a texture there is no device texture that could have changed.
  if (texture == -1) return true;
  if (const TextureRegion* region = TextureRegion_FromHandle(texture)) {
    // A region is drawn from its page, so it is the page's device texture that must still match
    // the recorded one.
    return Texture_GetDeviceTexture(region->page) == r->texture;
  }
  // The range test comes before the cast, so a large 64-bit value cannot be cut down to the id of
  // some other texture.
  return texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture)) &&
         Texture_GetDeviceTexture(static_cast<int32_t>(texture)) == r->texture;
}

// True for the vertex kinds that carry no colour of their own and for the six shapes. The range
// test relies on the shape kinds being numbered without gaps from kModelBlock to kModelFloor.
bool TakesDrawColour(int32_t kind) {
  return kind == kModelVertex || kind == kModelVertexTexture || kind == kModelVertexNormal ||
         kind == kModelVertexNormalTexture || (kind >= kModelBlock && kind <= kModelFloor);
}

// Turns one stored command into the matching drawing call. The texture is not stored in the
// command: it is passed to the primitive begin and to the shapes, where it sits between values 6
// and 7.
void Replay(const ModelCommand& c, int64_t t) {
  auto f = [&c](int32_t n) { return c.Float(n); };
  switch (c.kind) {
    case kModelBegin: {
      // The primitive kind is stored as a float, so it is rounded to the nearest whole number: 3.7
      // from a file becomes 4. NaN or a number outside int32 becomes 0 and is never cast.
      const double k = std::round(static_cast<double>(f(1)));
      Graphics_Prim_Begin(k > -2147483649.0 && k < 2147483648.0 ? static_cast<int32_t>(k) : 0, t);
      break;
    }
    case kModelEnd:
      Graphics_Prim_End();
      break;
    case kModelVertex:
      Graphics_Prim_Vertex(f(1), f(2), f(3));
      break;
    case kModelVertexColour:
      Graphics_Prim_VertexColour(f(1), f(2), f(3), c.Int(4), f(5));
      break;
    case kModelVertexTexture:
      Graphics_Prim_VertexTexture(f(1), f(2), f(3), f(4), f(5));
      break;
    case kModelVertexTextureColour:
      Graphics_Prim_VertexTextureColour(f(1), f(2), f(3), f(4), f(5), c.Int(6), f(7));
      break;
    case kModelVertexNormal:
      Graphics_Prim_VertexNormal(f(1), f(2), f(3), f(4), f(5), f(6));
      break;
    case kModelVertexNormalColour:
      Graphics_Prim_VertexNormalColour(f(1), f(2), f(3), f(4), f(5), f(6), c.Int(7), f(8));
      break;
    case kModelVertexNormalTexture:
      Graphics_Prim_VertexNormalTexture(f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8));
      break;
    case kModelVertexNormalTextureColour:
      Graphics_Prim_VertexNormalTextureColour(f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), c.Int(9), f(10));
      break;
    case kModelBlock:
      Graphics_Draw_Block(f(1), f(2), f(3), f(4), f(5), f(6), t, f(7), f(8));
      break;
    case kModelCylinder:
      Graphics_Draw_Cylinder(f(1), f(2), f(3), f(4), f(5), f(6), t, f(7), f(8), c.Int(9) != 0, c.Int(10));
      break;
    case kModelCone:
      Graphics_Draw_Cone(f(1), f(2), f(3), f(4), f(5), f(6), t, f(7), f(8), c.Int(9) != 0, c.Int(10));
      break;
    case kModelEllipsoid:
      Graphics_Draw_Ellipsoid(f(1), f(2), f(3), f(4), f(5), f(6), t, f(7), f(8), c.Int(9));
      break;
    case kModelWall:
      Graphics_Draw_Wall(f(1), f(2), f(3), f(4), f(5), f(6), t, f(7), f(8));
      break;
    case kModelFloor:
      Graphics_Draw_Floor(f(1), f(2), f(3), f(4), f(5), f(6), t, f(7), f(8));
      break;
    default:
      break;
  }
}

}  // namespace

float ModelCommand::Float(int32_t n) const {
  float f = 0;
  // A number outside 1 to 10 reads as 0 here and in Int, and is ignored by the setters. The stored
  // bits carry no type, so the caller must pick the accessor that ModelCommand_IsIntSlot calls
  // for.
  if (n >= 1 && n <= 10) std::memcpy(&f, &value[n - 1], sizeof f);
  return f;
}

int32_t ModelCommand::Int(int32_t n) const {
  return n >= 1 && n <= 10 ? static_cast<int32_t>(value[n - 1]) : 0;
}

void ModelCommand::SetFloat(int32_t n, float f) {
  if (n >= 1 && n <= 10) value[n - 1] = BitsOf(f);
}

void ModelCommand::SetInt(int32_t n, int32_t i) {
  if (n >= 1 && n <= 10) value[n - 1] = static_cast<uint32_t>(i);
}

// The colour sits just before the alpha in the coloured vertices, so its number moves with the
// layout. Cylinders and cones have the closed flag in 9 and the steps in 10; an ellipsoid has its
// steps in 9.
bool ModelCommand_IsIntSlot(int32_t kind, int32_t n) {
  switch (kind) {
    case kModelVertexColour:
      return n == 4;
    case kModelVertexTextureColour:
      return n == 6;
    case kModelVertexNormalColour:
      return n == 7;
    case kModelVertexNormalTextureColour:
    case kModelEllipsoid:
      return n == 9;
    case kModelCylinder:
    case kModelCone:
      return n == 9 || n == 10;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The table

int32_t Model_Create() {
  // The lowest empty slot is taken first: with models 0, 1 and 2 and model 1 destroyed, the next
  // two creates give 1 and then 3.
  for (size_t i = 0; i < g_models.size(); ++i) {
    if (g_models[i] == nullptr) {
      g_models[i] = new Model();
      return static_cast<int32_t>(i);
    }
  }
  g_models.push_back(new Model());
  return static_cast<int32_t>(g_models.size() - 1);
}

void Model_Destroy(int32_t id) {
  Model* m = Model_Get(id);
  if (m == nullptr) return;
  Model_Clear(m);
  delete m;
  // The slot must become null once the model is deleted, since Model_Get hands out whatever
  // pointer it finds there.
  g_models[static_cast<size_t>(id)] = nullptr;
}

Model* Model_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_models.size()) return nullptr;
  return g_models[static_cast<size_t>(id)];
}

void Model_FreeAll() {
  // Model_Destroy returns early for empty slots, so no test is needed here. The swap afterwards
  // frees the table's storage, and ids start from 0 again.
  for (size_t i = 0; i < g_models.size(); ++i) Model_Destroy(static_cast<int32_t>(i));
  std::vector<Model*>().swap(g_models);
}

void Model_ReleaseDeviceBuffers() {
  for (Model* m : g_models) {
    if (m == nullptr) continue;
    for (GraphicsRecording* r : m->recordings) GraphicsRecording_ReleaseBuffers(r);
  }
}

void Model_Clear(Model* m) {
  // Swapping with an empty vector gives the memory back, which clear() would not promise.
  std::vector<ModelCommand>().swap(m->commands);
  FreeRecordings(m);
}

void Model_AddCommand(Model* m, const ModelCommand& c) { m->commands.push_back(c); }

// ---------------------------------------------------------------------------------------------
// Saving and loading

std::string Model_ToFileText(const Model* m) {
  std::string text = "100\n" + std::to_string(m->commands.size()) + "\n";
  // Large enough for any finite float32: the biggest has 39 digits, so with sign, point, four
  // decimals and the leading space it takes 46 characters.
  char number[64];
  for (const ModelCommand& c : m->commands) {
    text += std::to_string(c.kind);
    for (int32_t n = 1; n <= 10; ++n) {
      // Four decimals are kept, so 0.00004 is saved as 0.0000. Numbers are padded to ten
      // characters, which the parser skips as white space.
      std::snprintf(number, sizeof number, " %10.4f", NumberOf(c, n));
      text += number;
    }
    text += '\n';
  }
  return text;
}

bool Model_SaveFile(const Model* m, const char* name) {
  const std::string text = Model_ToFileText(m);
  return LoadSave_WriteSaveFile(name, text.data(), static_cast<int64_t>(text.size()));
}

bool Model_SaveBuffer(const Model* m, int32_t buffer) {
  IBuffer* b = Buffer_Get(buffer);
  if (b == nullptr) return false;
  char line[2048];
  std::snprintf(line, sizeof line, "%d\n", 100);
  b->WriteString(line);
  std::snprintf(line, sizeof line, "%d\n", static_cast<int32_t>(m->commands.size()));
  b->WriteString(line);
  for (const ModelCommand& c : m->commands) {
    double v[10];
    for (int32_t n = 1; n <= 10; ++n) v[n - 1] = NumberOf(c, n);
    // Same layout as the file text but without padding, so a saved buffer and a saved file both
    // load through Model_LoadText.
    std::snprintf(line, sizeof line, "%d %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", c.kind, v[0], v[1],
                  v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    b->WriteString(line);
  }
  b->position = 0;
  return true;
}

bool Model_LoadText(Model* m, const uint8_t* data, int64_t size) {
  Model_Clear(m);
  if (data == nullptr || size <= 0) return false;
  int64_t at = 0;
  std::string line;
  if (!ReadLine(data, size, &at, &line) || line != "100") return false;
  int64_t count = 0;
  // A missing count line leaves the count at 0, and the load succeeds with an empty model. Text
  // that is not a number, or a negative count, is treated as 0 too.
  if (ReadLine(data, size, &at, &line)) {
    const long long n = std::strtoll(line.c_str(), nullptr, 10);
    count = n > 0 ? n : 0;
  }
  // Sized by the lines really there, never by the count alone.
  const int64_t present = CountLines(data, size, at);
  // With a count of 5 and three lines present, room is made for 3; the loop loads those and
  // returns false at the fourth.
  m->commands.reserve(static_cast<size_t>(count < present ? count : present));
  for (int64_t i = 0; i < count; ++i) {
    ModelCommand c;
    if (!ReadLine(data, size, &at, &line) || !ParseCommand(line, &c)) return false;
    m->commands.push_back(c);
  }
  return true;
}

bool Model_LoadFile(Model* m, const char* path) {
  int64_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  if (data == nullptr) {
    // The model is emptied even when the file cannot be read, so its old commands do not survive a
    // failed load.
    Model_Clear(m);
    return false;
  }
  const bool ok = Model_LoadText(m, data, size);
  // The parsed commands hold their own values, so the file's bytes can go whatever the outcome.
  Memory_Free(data);
  return ok;
}

bool Model_LoadBuffer(Model* m, int32_t buffer) {
  Model_Clear(m);
  IBuffer* b = Buffer_Get(buffer);
  if (b == nullptr) return false;
  // Reads from the start of the buffer's data for its used size; the buffer's position plays no
  // part.
  return Model_LoadText(m, b->GetDataPtr(), b->GetUsedSize());
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Model_Draw(Model* m, float x, float y, float z, int64_t texture) {
  TextureChoice choice;
  if (!Texture3D_Resolve(texture, &choice)) return;
  const uint32_t drawColour = Graphics_Prim_DrawColour();
  for (size_t i = 0; i < m->recordings.size(); ++i) {
    GraphicsRecording* r = m->recordings[i];
    // Matched on the value the script passed, so the same device texture reached through two
    // different values gets two recordings.
    if (r->textureKey != texture) continue;
    if (StillValid(r, texture)) {
      // A change of draw colour alone recolours the recording and needs no replay.
      if (r->drawColour != drawColour) GraphicsRecording_Recolour(r, drawColour);
      GraphicsRecording_Draw(r, x, y, z);
      return;
    }
    // The texture id now holds another device texture: recorded again below.
    GraphicsRecording_Free(r);
    delete r;
    m->recordings.erase(m->recordings.begin() + static_cast<std::ptrdiff_t>(i));
    // The erase has shifted the later entries, so the loop must not go on with this index.
    break;
  }
  auto* r = new GraphicsRecording();
  r->drawColour = drawColour;
  r->textureKey = texture;
  r->texture = choice.texture >= 0 ? Texture_GetDeviceTexture(choice.texture) : nullptr;
  m->recordings.push_back(r);
  // Set only while the commands replay and put back to null before the recording is drawn.
  g_Prim3D.recording = r;
  bool tookDrawColour = false;
  for (const ModelCommand& c : m->commands) {
    Replay(c, texture);
    tookDrawColour = tookDrawColour || TakesDrawColour(c.kind);
  }
  if (!tookDrawColour) r->drawColour = 0;
  g_Prim3D.recording = nullptr;
  GraphicsRecording_Draw(r, x, y, z);
}
