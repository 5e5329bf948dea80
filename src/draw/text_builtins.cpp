// The text builtins (draw state, measuring, the draw_text family) and the font builtins.
#include "draw/text.h"

#include <cstring>

#include "draw/font.h"
#include "gfx/texture_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace text_builtins {

// The text of any value, as the value's printed form; a memory-manager block the caller frees.
char* ValueText(const RValue* v) {
  // The 1024 is only a starting size. Value_ToString receives the addresses of the cursor, the
  // block and the capacity, so all three may differ once it returns.
  size_t capacity = 1024;
  char* block = static_cast<char*>(MEMORY_ALLOC(capacity, false));
  // The terminator makes the block a valid empty string before anything is appended to it.
  block[0] = 0;
  char* cursor = block;
  Value_ToString(&cursor, &block, &capacity, v);
  // Return block as it stands after the call, not a pointer saved earlier, because the printing
  // may have put another block in its place. The draw handlers below each pass this pointer to
  // Memory_Free once the drawing call is done.
  return block;
}


// ---------------------------------------------------------------------------------------------
// Text

RZL_BUILTIN(F_DrawSetFont) { Text_SetFont(Arg_GetInt32(args, 0)); }
// This handler, like F_DrawSetFont, F_DrawText and F_DrawTextTransformed, is also declared in
// text_builtins.h for direct calls, so its name and its argument positions matter beyond the table
// below.
RZL_BUILTIN(F_DrawSetHalign) { Text_SetHalign(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_DrawSetValign) { Text_SetValign(Arg_GetInt32(args, 0)); }
// The -1 is the wrap width, and a width below 0 turns wrapping off.
RZL_BUILTIN(F_StringWidth) { Result_Real(result, Text_Width(Arg_GetString(args, 0), -1)); }
// The first -1 is the separation and the second the wrap width, the same pair the plain draw_text
// forms pass, so measuring and drawing agree on both.
RZL_BUILTIN(F_StringHeight) { Result_Real(result, Text_Height(Arg_GetString(args, 0), -1, -1)); }
// args[1] is passed over: it holds the separation, as in F_StringHeightExt, and Text_Width takes
// none. The wrap width therefore comes from args[2] in both handlers.
RZL_BUILTIN(F_StringWidthExt) { Result_Real(result, Text_Width(Arg_GetString(args, 0), Arg_GetInt32(args, 2))); }
RZL_BUILTIN(F_StringHeightExt) {
  Result_Real(result, Text_Height(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

// The text comes third in the script call, after x and y. It goes through ValueText rather than
// Arg_GetString, so a value that is not a string is drawn in its printed form. The measuring
// builtins above use Arg_GetString instead.
RZL_BUILTIN(F_DrawText) {
  char* text = ValueText(&args[2]);
  Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, -1, -1);
  // The block belongs to this handler, and the free must stay after the draw call, which reads the
  // text from it.
  Memory_Free(text);
}
// Same as F_DrawText, but the script supplies the separation in args[3] and the wrap width in
// args[4] instead of the two -1 defaults.
RZL_BUILTIN(F_DrawTextExt) {
  char* text = ValueText(&args[2]);
  Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  Memory_Free(text);
}
// With no layout arguments in the call, x scale, y scale and angle follow the text directly, at
// args[3] to args[5].
RZL_BUILTIN(F_DrawTextTransformed) {
  char* text = ValueText(&args[2]);
  Text_DrawTransformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, -1, -1, Arg_GetFloat(args, 3),
                       Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
  Memory_Free(text);
}
// The separation and wrap width take args[3] and args[4], which moves the scales and the angle two
// places up from F_DrawTextTransformed: 3, 4, 5 become 5, 6, 7.
RZL_BUILTIN(F_DrawTextExtTransformed) {
  char* text = ValueText(&args[2]);
  Text_DrawTransformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                       Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
  Memory_Free(text);
}
// The four colours sit at args[3] to args[6] and are read as integers. The alpha after them is
// read as a float, since it runs from 0 to 1 and an integer read would lose the fraction.
RZL_BUILTIN(F_DrawTextColour) {
  char* text = ValueText(&args[2]);
  Text_DrawColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, -1, -1, Arg_GetInt32(args, 3),
                  Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetFloat(args, 7));
  Memory_Free(text);
}
// The two layout arguments again move the rest by two: colours at args[5] to args[8], alpha at
// args[9].
RZL_BUILTIN(F_DrawTextExtColour) {
  char* text = ValueText(&args[2]);
  Text_DrawColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                  Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7), Arg_GetInt32(args, 8),
                  Arg_GetFloat(args, 9));
  Memory_Free(text);
}
// The transform comes before the colours: scales and angle at args[3] to args[5], colours at
// args[6] to args[9], alpha at args[10].
RZL_BUILTIN(F_DrawTextTransformedColour) {
  char* text = ValueText(&args[2]);
  Text_DrawTransformedColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, -1, -1, Arg_GetFloat(args, 3),
                             Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7),
                             Arg_GetInt32(args, 8), Arg_GetInt32(args, 9), Arg_GetFloat(args, 10));
  Memory_Free(text);
}
// The full form, where nothing is defaulted. After x, y and the text come separation and wrap
// width (3, 4), scales and angle (5 to 7), the colours (8 to 11) and alpha (12).
RZL_BUILTIN(F_DrawTextExtTransformedColour) {
  char* text = ValueText(&args[2]);
  Text_DrawTransformedColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), text, Arg_GetInt32(args, 3),
                             Arg_GetInt32(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7),
                             Arg_GetInt32(args, 8), Arg_GetInt32(args, 9), Arg_GetInt32(args, 10),
                             Arg_GetInt32(args, 11), Arg_GetFloat(args, 12));
  Memory_Free(text);
}

// font_get_texture and font_get_uvs: a font's texture value is its region (as a handle) when it
// has one, else its own texture id.
int64_t FontTextureValue(const CFontRZ* f) {
  return f->region != nullptr ? TextureRegion_Handle(f->region) : f->texture;
}
RZL_BUILTIN(F_FontGetTexture) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  // A missing font is reported and result is not written, so the script sees whatever value the
  // caller had placed there.
  if (f == nullptr) {
    Error_Report("trying to get texture from non-existing font", false);
    return;
  }
  // The value is a number carried in a pointer-typed result, not an address to follow here. Going
  // through intptr_t gives the integer the pointer's own size before the cast.
  Result_Pointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(FontTextureValue(f))));
}
RZL_BUILTIN(F_FontGetUvs) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  if (f == nullptr) {
    Error_Report("trying to get texture from non-existing font", false);
    return;
  }
  // These starting values span a whole texture, from 0,0 to 1,1, and reach the script for any
  // element TextureRegion_PageUVs leaves unwritten.
  double uvs[4] = {0, 0, 1, 1};
  TextureRegion_PageUVs(f->region, uvs);
  Result_RealArray(result, uvs, 4);
}

// Handlers index args without looking at argc, so the third number of a row must cover the highest
// index its handler reads: F_DrawTextExtTransformedColour reads args[12], hence 13. The colour and
// color spellings share one handler, so a change to an argument list has to be made in both rows.
constexpr BuiltinRow kTextRows[] = {
    {"draw_set_font", &F_DrawSetFont, 1, 0},
    {"draw_set_halign", &F_DrawSetHalign, 1, 0},
    {"draw_set_valign", &F_DrawSetValign, 1, 0},
    {"string_width", &F_StringWidth, 1, 0},
    {"string_height", &F_StringHeight, 1, 0},
    {"string_width_ext", &F_StringWidthExt, 3, 0},
    {"string_height_ext", &F_StringHeightExt, 3, 0},
    {"draw_text", &F_DrawText, 3, 0},
    {"draw_text_ext", &F_DrawTextExt, 5, 0},
    {"draw_text_transformed", &F_DrawTextTransformed, 6, 1},
    {"draw_text_ext_transformed", &F_DrawTextExtTransformed, 8, 1},
    {"draw_text_colour", &F_DrawTextColour, 8, 1},
    {"draw_text_color", &F_DrawTextColour, 8, 1},
    {"draw_text_ext_colour", &F_DrawTextExtColour, 10, 1},
    {"draw_text_ext_color", &F_DrawTextExtColour, 10, 1},
    {"draw_text_transformed_colour", &F_DrawTextTransformedColour, 11, 1},
    {"draw_text_transformed_color", &F_DrawTextTransformedColour, 11, 1},
    {"draw_text_ext_transformed_colour", &F_DrawTextExtTransformedColour, 13, 1},
    {"draw_text_ext_transformed_color", &F_DrawTextExtTransformedColour, 13, 1},
    {"font_get_uvs", &F_FontGetUvs, 2, 1},
    {"font_get_texture", &F_FontGetTexture, 1, 1},
};

// ---------------------------------------------------------------------------------------------
// Fonts

RZL_BUILTIN(F_FontExists) { Result_Bool(result, Font_Exists(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_FontGetName) { Result_String(result, Font_GetName(Arg_GetInt32(args, 0))); }
RZL_BUILTIN(F_FontGetFontname) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  // A missing font and a font with no name both give an empty string, so a script cannot tell them
  // apart by this call. No error is reported.
  Result_String(result, f != nullptr && f->name != nullptr ? f->name : "");
}
RZL_BUILTIN(F_FontGetSize) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  // A missing font answers 0 without a report, unlike font_get_texture.
  Result_Real(result, f != nullptr ? f->size : 0);
}
RZL_BUILTIN(F_FontGetBold) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  // The null test must come first: it stops the evaluation before f->bold is read, and a missing
  // font answers false.
  Result_Bool(result, f != nullptr && f->bold);
}
RZL_BUILTIN(F_FontGetItalic) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  Result_Bool(result, f != nullptr && f->italic);
}
RZL_BUILTIN(F_FontGetFirst) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  // A missing font answers -1 here and in F_FontGetLast, because 0 could be read as a character
  // code.
  Result_Real(result, f != nullptr ? f->first : -1);
}
RZL_BUILTIN(F_FontGetLast) {
  const CFontRZ* f = Font_Get(Arg_GetInt32(args, 0));
  Result_Real(result, f != nullptr ? f->last : -1);
}
// This sets one global switch, not a property of a font, and F_FontAddGetEnableAA reads the same
// variable back.
RZL_BUILTIN(F_FontAddEnableAA) { g_FontAddAntialias = Arg_GetBool(args, 0); }
RZL_BUILTIN(F_FontAddGetEnableAA) { Result_Bool(result, g_FontAddAntialias); }
RZL_BUILTIN(F_FontAdd) {
  Result_Real(result, Font_AddFromFile(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetBool(args, 2),
                                       Arg_GetBool(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

// Existence is decided by whether the lookup succeeds. The details it fills in are dropped.
bool SpriteExists(int32_t sprite) {
  FontSpriteInfo info;
  return FontSprite_Lookup(sprite, &info);
}

RZL_BUILTIN(F_FontAddSprite) {
  const int32_t sprite = Arg_GetInt32(args, 0);
  // The sprite is checked before any font is made, and a failed check answers -1 after the report.
  if (!SpriteExists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, Font_AddSprite(sprite, Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}
// Differs from F_FontAddSprite in args[1], which is a string here and an integer there.
RZL_BUILTIN(F_FontAddSpriteExt) {
  const int32_t sprite = Arg_GetInt32(args, 0);
  if (!SpriteExists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    Result_Real(result, -1);
    return;
  }
  Result_Real(result, Font_AddSpriteExt(sprite, Arg_GetString(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}

// The checks both replace builtins make; false when the replace must not go on.
bool ReplaceAllowed(int32_t font, int32_t sprite) {
  if (!Font_Exists(font)) Error_Report("Trying to replace non-existing font.", false);
  if (!SpriteExists(sprite)) {
    Error_Report("Trying to replace font from non-existing sprite.", false);
    return false;
  }
  return true;
}
RZL_BUILTIN(F_FontReplaceSprite) {
  const int32_t font = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
  // The && keeps the replace from running when the check fails, so false can mean either a refused
  // check or a replace that failed.
  Result_Bool(result, ReplaceAllowed(font, sprite) && Font_ReplaceSprite(font, sprite, Arg_GetInt32(args, 2),
                                                                         Arg_GetBool(args, 3), Arg_GetInt32(args, 4)));
}
RZL_BUILTIN(F_FontReplaceSpriteExt) {
  const int32_t font = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
  Result_Bool(result,
              ReplaceAllowed(font, sprite) && Font_ReplaceSpriteExt(font, sprite, Arg_GetString(args, 2),
                                                                    Arg_GetBool(args, 3), Arg_GetInt32(args, 4)));
}
RZL_BUILTIN(F_FontDelete) {
  const int32_t font = Arg_GetInt32(args, 0);
  // Deleting a missing font is reported and answers false, so Font_Delete is reached only with a
  // font that exists.
  if (!Font_Exists(font)) {
    Error_Report("Trying to delete non-existing font.", false);
    Result_Bool(result, false);
    return;
  }
  Result_Bool(result, Font_Delete(font));
}
RZL_BUILTIN(F_FontSetDynamicTextureSize) {
  // A cache needs room for at least its border; smaller sizes would make textures of no cells.
  const int32_t size = Arg_GetInt32(args, 0);
  // Clamps to 4..16384: 2 is stored as 4, 512 stays 512 and 20000 becomes 16384.
  // F_FontGetDynamicTextureSize therefore returns the clamped size, which may differ from the one
  // the script passed.
  g_FontCacheTextureSize = size < 4 ? 4 : size > 16384 ? 16384 : size;
}
RZL_BUILTIN(F_FontGetDynamicTextureSize) { Result_Real(result, g_FontCacheTextureSize); }

// font_name and font_get_name are two names for one handler.
constexpr BuiltinRow kFontRows[] = {
    {"font_name", &F_FontGetName, 1, 0},
    {"font_exists", &F_FontExists, 1, 0},
    {"font_get_name", &F_FontGetName, 1, 0},
    {"font_get_fontname", &F_FontGetFontname, 1, 0},
    {"font_get_size", &F_FontGetSize, 1, 0},
    {"font_get_bold", &F_FontGetBold, 1, 0},
    {"font_get_italic", &F_FontGetItalic, 1, 0},
    {"font_get_first", &F_FontGetFirst, 1, 0},
    {"font_get_last", &F_FontGetLast, 1, 0},
    {"font_add_enable_aa", &F_FontAddEnableAA, 1, 1},
    {"font_add_get_enable_aa", &F_FontAddGetEnableAA, 0, 1},
    {"font_add", &F_FontAdd, 6, 1},
    {"font_add_sprite", &F_FontAddSprite, 4, 1},
    {"font_add_sprite_ext", &F_FontAddSpriteExt, 4, 1},
    {"font_replace_sprite", &F_FontReplaceSprite, 5, 1},
    {"font_replace_sprite_ext", &F_FontReplaceSpriteExt, 5, 1},
    {"font_delete", &F_FontDelete, 1, 1},
    {"font_set_dynamic_texture_size", &F_FontSetDynamicTextureSize, 1, 1},
    {"font_get_dynamic_texture_size", &F_FontGetDynamicTextureSize, 0, 1},
};

}  // namespace text_builtins

using namespace text_builtins;

// font_get_uvs and font_get_texture are in kTextRows, so they are registered by this call and not
// by Font_AddResourceRows.
void Text_RegisterFunctions() { Builtin_AddRows(kTextRows); }
void Font_AddResourceRows() { Builtin_AddRows(kFontRows); }
