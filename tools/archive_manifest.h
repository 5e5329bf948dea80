// The source folder of an archive: a text manifest, "archive.txt", plus the asset files it names.
//
// The manifest lists the chunks in archive order, one block each:
//
//   # a comment runs to the end of the line
//   chunk GEN8                      the header (also GEN7, GENL)
//     format 16
//     display_name "Minimal"        texts are quoted ("\"", "\\", "\n", "\t", "\xHH" escapes) or
//     room_order 0 1                bare words; the word none writes no text (offset 0)
//   end
//   chunk CODE
//     entry rzl_Script_a locals=1 arguments=0 words=0x1,0x2
//   end
//   chunk SPRT supplied             written by the tool that reads the manifest (the game's
//                                   archive build supplies its sprites, sounds and scripts)
//   chunk AUDO raw                  any chunk written as given: lines "hex 00 ff ..." and
//     file sound.bin                "file <path>" (relative to the folder), in order; also
//   end                             "word <n...>" (u32s), "float <x...>" (f32s), "text <t...>"
//                                   (u32 image offsets of texts placed in STRG), "label <name>"
//                                   (names the position reached) and "at <name...>" (u32 image
//                                   offsets of labelled positions of the same chunk, which may
//                                   come later), so records that point at each other fit
//
// Numbers are decimal, 0x hexadecimal or negative. Record lines take positional words and then
// key=value pairs; lists inside a value are comma-separated. The keywords of each chunk:
//
//   GEN8  debugging_disabled, format, display_name, config_name, last_instance_id, last_tile_id,
//         game_id, identifier <32 hex digits>, internal_name, version <major minor release build>,
//         window <width height>, flags, kept <7 words>, caption, field_104, option_flags,
//         steam_app_id, field_124, room_order <rooms...>, kept_after_rooms <10 words>, game_speed
//   OPTN  layout new|old, marker, version, flags, scale, window_colour, display <depth resolution
//         frequency>, kept36, kept40, kept52, kept56, word <offset> <value> (older layout),
//         constant <name> <value>
//   LANG  unread, entries <names...>, language <name> <region> <texts...>
//   SCPT  script <name> <code index>, empty
//   GLOB  code <index>
//   CODE  entry <name> locals= arguments= words=<w,w,...> | shares=<entry> offset=<bytes>
//   VARI  counts <globals instances locals>, variable <name> kind= id= at=<entry:offset,...>
//   FUNC  function <name> at=<entry:offset,...>, locals <entry> <names...>
//   TPAG  region page= fields=<10 values>
//   TXTR  texture flags= extra= file=<path> | hex=<bytes>
//   STRG  (no lines) where the texts go; without it they follow the last chunk
//   ROOM  room <name> caption= width= height= speed= persistent= colour= show_colour= code=
//         flags= physics= gravity_x= gravity_y= pixels_to_metres=, empty; then the room's records:
//         background visible= foreground= index= x= y= htiled= vtiled= hspeed= vspeed= stretch=,
//         view visible= xview= yview= wview= hview= xport= yport= wport= hport= hborder= vborder=
//         hspeed= vspeed= object=, instance x= y= object= id= code= xscale= yscale= colour=
//         rotation= precode=, tile x= y= background= left= top= width= height= depth= id= xscale=
//         yscale= colour=
//   SOND  sound <name> kind= extension= file= effects= volume= pitch= group= index=, empty
//   AUDO  data file=<path> | data hex=<bytes>, empty (each written as u32 size, then the bytes)
//   AGRP  group <name>
//   FONT  font <name> face= size= bold= italic= first= charset= antialias= last= region=<TPAG index>
//         xscale= yscale=, empty; glyph <character> x= y= width= height= advance= offset=
//         kerning=<character:amount,...> (a glyph of the font above it); code <0-255> <character>
//         (the code table; codes not given are themselves below 128 and '?' above)
//   OBJT  object <name> sprite= visible= solid= depth= persistent= parent= mask= and the physics
//         settings physics= sensor= shape= density= restitution= group= linear_damping=
//         angular_damping= friction= awake= kinematic= points=<x:y,...>, empty; then the object's
//         events: event <type> <sub-number> <code index>
//   SPRT  sprite <name> width= height= left= right= bottom= top= (the whole image when none is
//         given) transparent= smooth= preload= bbox_mode= origin_x= origin_y= frames=<TPAG
//         indices>, empty
//   SHDR  shader <name> type= attributes=<a,b,...> extension= and the source files es_vertex=
//         es_fragment= glsl_vertex= glsl_fragment= hlsl_vertex= hlsl_fragment=, empty
//   EXTN  package <name> second= third=, empty; then the package's files: file <name> init= final=
//         kind=; then the file's functions: function <name> id= call= result= external=
//         args=<kind,kind,...> count= (the argument count written; without it, the kinds' count);
//         without lines the chunk is empty
#pragma once
#include <functional>
#include <string>

namespace lumarc {

class ArchiveWriter;

// Writes a chunk the manifest marks "supplied"; false with a reason.
using ChunkSupplier = std::function<bool(const std::string& tag, ArchiveWriter* writer, std::string* error)>;

// Reads `folder`/archive.txt into the writer. False with "<file>:<line>: <reason>" on a mistake.
// A supplied chunk without a supplier is a mistake.
bool Manifest_Read(const std::string& folder, ArchiveWriter* writer, std::string* error,
                   const ChunkSupplier* supplier = nullptr);
// As Manifest_Read from manifest text; file names resolve against `folder`.
bool Manifest_ReadText(const std::string& text, const std::string& folder, ArchiveWriter* writer,
                       std::string* error, const ChunkSupplier* supplier = nullptr);

}  // namespace lumarc
