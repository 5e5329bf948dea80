// texture_get_texel_width, texture_get_texel_height and texture_set_stage.
#include "gfx/batch.h"
#include "gfx/device_texture.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

// The outcomes are kept apart because F_TextureSetStage acts on them differently. kBadEntry is an
// id inside the table whose slot is free, and it unbinds the stage. kRegionWithoutPage is a known
// region handle whose page has no valid entry, and it leaves the stage alone.
enum class TextureArg { kNone, kEntry, kBadEntry, kRegionWithoutPage, kIllegal };

// A texture argument: -1 none, a texture id below the table's count, or a region handle. Anything
// else is refused with the one message every texture-taking builtin gives.
TextureArg ReadTexture(const RValue* args, int32_t i, TextureEntry** entry) {
  *entry = nullptr;
  const int64_t v = Arg_GetPtrOrInt(args, i);
  if (v == -1) return TextureArg::kNone;
  if (v >= 0 && v < Texture_Count()) {
    *entry = Texture_Entry(static_cast<int32_t>(v));
    return *entry != nullptr ? TextureArg::kEntry : TextureArg::kBadEntry;
  }
  // Negative values other than -1 and ids past the table's end also arrive here; they lie below
  // the handle range, so they come back null.
  const TextureRegion* region = TextureRegion_FromHandle(v);
  if (region == nullptr) {
    Error_Report("Illegal texture supplied.", false);
    return TextureArg::kIllegal;
  }
  *entry = Texture_Entry(region->page);
  return *entry != nullptr ? TextureArg::kEntry : TextureArg::kRegionWithoutPage;
}

// Divides by the device texture's own size, not the entry's, so a 256 wide texture gives
// 0.00390625. Without a usable texture the answer is 1.0.
double TexelOf(const RValue* args, bool width) {
  TextureEntry* e = nullptr;
  if (ReadTexture(args, 0, &e) != TextureArg::kEntry || e->texture == nullptr) return 1.0;
  return 1.0 / static_cast<double>(width ? e->texture->width : e->texture->height);
}

RZL_BUILTIN(F_TextureGetTexelWidth) { Result_Real(result, TexelOf(args, true)); }
RZL_BUILTIN(F_TextureGetTexelHeight) { Result_Real(result, TexelOf(args, false)); }

RZL_BUILTIN(F_TextureSetStage) {
  const int32_t stage = Arg_GetInt32(args, 0);
  // Flushes before the binding changes, so vertices already queued are not drawn with the new
  // texture.
  GraphicsFlush();
  TextureEntry* e = nullptr;
  switch (ReadTexture(args, 1, &e)) {
    case TextureArg::kNone:
    case TextureArg::kBadEntry:
      DeviceTexture_Bind(stage, nullptr);
      break;
    case TextureArg::kEntry:
      DeviceTexture_Bind(stage, e->texture);
      break;
    // A refused value or a region without its page keeps whatever the stage had bound.
    default:
      break;
  }
}

constexpr BuiltinRow kRows[] = {
    {"texture_set_stage", F_TextureSetStage, 2, 0},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1, 0},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1, 0},
};

}  // namespace

void Texture_RegisterFunctions() { Builtin_AddRows(kRows); }
