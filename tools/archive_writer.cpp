/*
 * Builds a binary archive image in two phases. The methods named after asset kinds append chunks
 * in call order, writing known values at once and leaving zero words with queued fixups where an
 * offset depends on the final layout. Build then gathers the referenced texts into a STRG chunk,
 * lays all payloads end to end behind a FORM header, and overwrites the zero words in the image.
 * The format and major version are shared state read while a chunk is being written, so Header or
 * SetFormat has to run before the chunks whose layout depends on them.
 */
#include "tools/archive_writer.h"

#include <cstring>
#include <map>

#include "archive/archive_header.h"

namespace lumarc {

namespace {

// Tells Build how much of an operand word the distance to the next reference may occupy: the low
// 29 bits, the low 28 bits, or, for functions, the whole word. Variables picks the 28-bit form
// from format 15 on.
enum ChainKind { kChainVariable29, kChainVariable28, kChainFunction };

}  // namespace

// One chunk's payload while it is being assembled. Positions kept here count from the payload's
// first byte, because the chunk's place in the image is unknown until Build adds it.
struct ArchiveWriter::Chunk {
  // A u32 slot at `at` that Build overwrites. `text` serves kText and kTextIndex, `site` serves
  // kSite, and `position` is a payload position for kLocal but a region index for kRegion.
  struct Fixup {
    // kText yields the image offset of a text's first character, while kTextIndex yields the
    // text's ordinal number in STRG. kLocal, kSite and kRegion yield image offsets too.
    enum Kind { kText, kLocal, kSite, kRegion, kTextIndex } kind = kText;
    size_t at = 0;
    std::string text;
    size_t position = 0;
    ReferenceSite site;
  };
  // Lets Build turn an entry name plus byte offset into an image position, and refuse offsets
  // beyond `length`, which is in bytes.
  struct CodePosition {
    std::string name;
    size_t position;  // of the bytecode in this chunk
    uint32_t length;
  };
  // All occurrences of one variable or function, in the order they are to be linked. The name is
  // used for the error message alone.
  struct Chain {
    ChainKind kind;
    std::vector<ReferenceSite> sites;
    std::string name;
  };

  std::string tag;
  std::vector<uint8_t> bytes;
  std::vector<Fixup> fixups;
  std::vector<CodePosition> code;
  std::vector<Chain> chains;
  // Kept apart from the offset table so that fonts, sprites and backgrounds can refer to a region
  // by index, whether TPAG is added before or after them.
  std::vector<size_t> regions;  // TPAG: where each region record starts
  // Marks a placeholder: Build puts its generated STRG chunk at this place and does not use this
  // chunk's own bytes.
  bool strings = false;

  // Leaves `site` at its default; SiteRef fills that in afterwards.
  static Fixup MakeFixup(typename Fixup::Kind kind, size_t at, const std::string& text, size_t position) {
    Fixup f;
    f.kind = kind;
    f.at = at;
    f.text = text;
    f.position = position;
    return f;
  }
  size_t Size() const { return bytes.size(); }
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  // Little-endian, lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04
  // 03 02 01.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void F32(float v) {
    uint32_t bits = 0;
    // Copies the bit pattern, so 1.0f is written as 0x3F800000 rather than converted to the
    // integer 1.
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  // Overwrites four bytes that already exist; the payload does not grow, so `at` + 4 must not
  // exceed its size.
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t GetU32(size_t at) const {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
  }
  // Pads with zeros to a multiple of four counted from the payload start: 5 bytes become 8, and 8
  // stay 8.
  void Align() {
    while (bytes.size() % 4 != 0) U8(0);
  }
  // An absent text stays offset 0 and queues nothing. An empty but present text is still queued,
  // so it gets its own place in STRG and a real offset.
  void TextRef(const Text& text) {
    if (text.has_value()) fixups.push_back(MakeFixup(Fixup::kText, bytes.size(), *text, 0));
    U32(0);
  }
  // A u32 that will hold the image offset of a position of this chunk, filled later with SetLocal.
  size_t LocalRef() {
    // The returned position is the handle for SetLocal. A slot that never gets a SetLocal stays 0,
    // which is how absent records appear in the offset tables.
    const size_t at = bytes.size();
    U32(0);
    return at;
  }
  // Only queues the request, so it may be called before or after the target's bytes are written.
  // `position` counts from the payload start; Build adds the chunk's image offset.
  void SetLocal(size_t at, size_t position) { fixups.push_back(MakeFixup(Fixup::kLocal, at, {}, position)); }
  // A u32 that will hold the image offset of a TPAG region, by its index.
  void RegionRef(int32_t region) {
    // A negative index means no region and leaves the word 0. An index past the end of TPAG is
    // noticed in Build, which then fails.
    if (region >= 0) fixups.push_back(MakeFixup(Fixup::kRegion, bytes.size(), {}, static_cast<size_t>(region)));
    U32(0);
  }
  // Stores the position of the first occurrence; the later ones are reached through the distances
  // Build writes into the bytecode. Without occurrences the word stays 0.
  void SiteRef(const std::vector<ReferenceSite>& sites) {
    if (!sites.empty()) {
      Fixup f = MakeFixup(Fixup::kSite, bytes.size(), {}, 0);
      f.site = sites.front();
      fixups.push_back(f);
    }
    U32(0);
  }
};

// Gives the payload offset, past the 8-byte tag and size, of the first chunk with this tag. Zero
// can mean absent because the first payload starts at 16, after two 8-byte headers.
uint32_t BuiltArchive::DataOffset(const std::string& tag) const {
  for (const ChunkPlacement& c : chunks) {
    if (c.tag == tag) return c.dataOffset;
  }
  return 0;
}

// The offset is that of the first character, not of the length word before it. A text no chunk
// referred to is not in the list and gives 0.
uint32_t BuiltArchive::TextOffset(const std::string& text) const {
  for (const auto& [t, offset] : texts) {
    if (t == text) return offset;
  }
  return 0;
}

// Entries that share bytecode are listed under their own names as well, with a position equal to
// their owner's.
uint32_t BuiltArchive::CodeOffset(const std::string& name) const {
  for (const auto& [n, offset] : code) {
    if (n == name) return offset;
  }
  return 0;
}

ArchiveWriter::ArchiveWriter() = default;

// The writer owns the chunks that Add allocated.
ArchiveWriter::~ArchiveWriter() {
  for (Chunk* c : chunks_) delete c;
}

// Affects chunks added from now on; those already written keep the layout they were given.
void ArchiveWriter::SetFormat(uint8_t format, uint32_t majorVersion) {
  format_ = format;
  majorVersion_ = majorVersion;
}

// The order of calls becomes the order in the image. The tag's length is not checked here but in
// Build. The returned pointer stays owned by the writer.
ArchiveWriter::Chunk* ArchiveWriter::Add(const std::string& tag) {
  auto* c = new Chunk();
  c->tag = tag;
  chunks_.push_back(c);
  return c;
}

// Writes the longest form of the fixed fields first and then cuts it back to what the format has
// room for, so the field order needs to be stated once.
void ArchiveWriter::Header(const HeaderSpec& h, const std::string& tag) {
  SetFormat(h.format, h.majorVersion);
  Chunk* c = Add(tag);
  c->U8(h.debuggingDisabled);
  c->U8(h.format);
  c->U16(0);
  c->TextRef(h.displayName);
  c->TextRef(h.configName);
  c->U32(h.lastInstanceId);
  c->U32(h.lastTileId);
  c->U32(h.gameId);
  for (uint8_t b : h.identifier) c->U8(b);
  c->TextRef(h.internalName);
  c->U32(h.majorVersion);
  c->U32(h.minorVersion);
  c->U32(h.release);
  c->U32(h.build);
  c->U32(h.windowWidth);
  c->U32(h.windowHeight);
  c->U32(h.flags);
  for (uint32_t w : h.kept) c->U32(w);
  c->TextRef(h.caption);
  c->U64(h.field104);
  c->U64(h.optionFlags);
  c->I32(h.steamAppId);
  c->U32(h.field124);
  // The room order moves with the format and cuts the fields behind it.
  const uint32_t order = ArchiveHeader_RoomOrderOffset(h.format);
  // The room count must sit exactly at `order`, so the payload is shortened, or filled up with
  // zeros, to that length.
  c->bytes.resize(order);
  std::vector<Chunk::Fixup> kept;
  for (const Chunk::Fixup& f : c->fixups) {
    // A text slot that was cut off must lose its fixup too, or Build would write a text offset
    // over the room list. If `order` were 100, a caption slot at 100 would be dropped, since 104
    // is past 100.
    if (f.at + 4 <= order) kept.push_back(f);
  }
  c->fixups = kept;
  c->U32(static_cast<uint32_t>(h.roomOrder.size()));
  for (uint32_t room : h.roomOrder) c->U32(room);
  // These trailing fields need both conditions: a format of 14 or more and a major version of 2 or
  // more.
  if (h.format >= 14 && h.majorVersion >= 2) {
    for (uint32_t w : h.keptAfterRooms) c->U32(w);
    c->F32(h.gameSpeed);
  }
}

// Two fixed layouts, followed by the same list of constants as pairs of text references. The fixed
// part takes 60 bytes in the new layout and 140 in the older one.
void ArchiveWriter::Options(const OptionsSpec& o) {
  Chunk* c = Add("OPTN");
  if (o.newLayout) {
    c->I32(o.marker);
    c->I32(o.version);
    c->U64(o.flags);
    c->I32(o.scale);
    c->U32(o.windowColour);
    c->I32(o.colourDepth);
    c->I32(o.resolution);
    c->I32(o.frequency);
    c->I32(o.kept36);
    c->I32(o.kept40);
    c->I32(o.unread44[0]);
    c->I32(o.unread44[1]);
    c->U32(o.kept52);
    c->I32(o.kept56);
  } else {
    // Exactly 35 words are written: missing ones become 0 and surplus ones are ignored, which
    // keeps the constant count at byte 140.
    for (size_t i = 0; i < 35; ++i) c->I32(i < o.oldWords.size() ? o.oldWords[i] : 0);
  }
  c->U32(static_cast<uint32_t>(o.constants.size()));
  for (const auto& [name, value] : o.constants) {
    c->TextRef(name);
    c->TextRef(value);
  }
}

// The language count comes before the entry count, yet the entry names are written before the
// languages.
void ArchiveWriter::Languages(const LanguageSpec& l) {
  Chunk* c = Add("LANG");
  c->U32(l.unread);
  c->U32(static_cast<uint32_t>(l.languages.size()));
  c->U32(static_cast<uint32_t>(l.entries.size()));
  for (const Text& e : l.entries) c->TextRef(e);
  for (const LanguageSpec::Language& lang : l.languages) {
    c->TextRef(lang.name);
    c->TextRef(lang.region);
    // Every language gets as many texts as there are entries, because its own number is not
    // written. Missing texts become offset 0 and surplus ones are dropped.
    for (size_t e = 0; e < l.entries.size(); ++e) c->TextRef(e < lang.texts.size() ? lang.texts[e] : Text{});
  }
}

// Shows the pattern most asset chunks follow: a count, a table of offset slots, then the records,
// with SetLocal noting where each record begins.
void ArchiveWriter::Scripts(const std::vector<ScriptSpec>& scripts) {
  Chunk* c = Add("SCPT");
  c->U32(static_cast<uint32_t>(scripts.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < scripts.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < scripts.size(); ++i) {
    // A skipped script keeps its zero slot in the table, so the scripts after it keep their
    // indices.
    if (!scripts[i].present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(scripts[i].name);
    c->U32(scripts[i].code);
  }
}

void ArchiveWriter::GlobalInit(const std::vector<uint32_t>& codes) {
  Chunk* c = Add("GLOB");
  c->U32(static_cast<uint32_t>(codes.size()));
  for (uint32_t code : codes) c->U32(code);
}

// Below format 15 an entry is its name, its length and its words in one piece, and locals,
// arguments, sharing and `texts` play no part. From 15 on, 20-byte entries come first and point at
// bytecode stored behind them.
void ArchiveWriter::Code(const std::vector<CodeEntrySpec>& entries, const std::vector<CodeTextIndex>& texts) {
  Chunk* c = Add("CODE");
  c->U32(static_cast<uint32_t>(entries.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < entries.size(); ++i) refs.push_back(c->LocalRef());
  if (format_ < 15) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const CodeEntrySpec& e = entries[i];
      c->SetLocal(refs[i], c->Size());
      c->TextRef(e.name);
      c->U32(static_cast<uint32_t>(e.words.size() * 4));
      // Records where the words are about to start, so this has to come before they are written.
      c->code.push_back({e.name, c->Size(), static_cast<uint32_t>(e.words.size() * 4)});
      for (uint32_t w : e.words) c->U32(w);
    }
    return;
  }
  // Entries first, then the bytecode of the entries that own theirs.
  std::vector<size_t> relativeAt(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntrySpec& e = entries[i];
    c->SetLocal(refs[i], c->Size());
    c->TextRef(e.name);
    c->U32(0);  // length, below
    c->U16(e.locals);
    c->U16(e.arguments);
    // Remembers the slot for the distance to the bytecode. The entry's length word lies 8 bytes
    // before it, with locals and arguments in between, which is why later steps write to
    // `relativeAt[i] - 8`.
    relativeAt[i] = c->Size();
    c->U32(0);
    c->U32(e.sharesWith.empty() ? 0 : e.sharedOffset);
  }
  std::map<std::string, size_t> owners;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntrySpec& e = entries[i];
    if (!e.sharesWith.empty()) continue;
    const uint32_t length = static_cast<uint32_t>(e.words.size() * 4);
    c->PutU32(relativeAt[i] - 8, length);
    // The distance counts from this field itself. With a single entry the count and table take 8
    // bytes, this field lies at 20 and the bytecode starts at 28, so 8 is stored.
    c->PutU32(relativeAt[i], static_cast<uint32_t>(c->Size() - relativeAt[i]));
    c->code.push_back({e.name, c->Size(), length});
    // Only entries with bytecode of their own are recorded here, so an entry cannot share with one
    // that itself shares.
    owners[e.name] = c->code.size() - 1;
    for (const CodeTextIndex& t : texts) {
      // `word` indexes the entry's u32 words. The fixup is queued before the words are written,
      // while Size() is still the bytecode's start; Build later replaces the given word with the
      // text's STRG index.
      if (t.code == e.name && t.word < e.words.size()) {
        c->fixups.push_back(Chunk::MakeFixup(Chunk::Fixup::kTextIndex, c->Size() + t.word * 4, t.text, 0));
      }
    }
    for (uint32_t w : e.words) c->U32(w);
  }
  // A sharing entry points at its owner's bytecode with the owner's length.
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntrySpec& e = entries[i];
    if (e.sharesWith.empty()) continue;
    const auto owner = owners.find(e.sharesWith);
    // When no owner of that name exists, length and distance stay 0 and the name is not recorded,
    // so a reference into this entry makes Build fail.
    if (owner == owners.end()) continue;
    const Chunk::CodePosition p = c->code[owner->second];
    c->PutU32(relativeAt[i] - 8, p.length);
    c->PutU32(relativeAt[i], static_cast<uint32_t>(p.position - relativeAt[i]));
    // Recording the shared position under this name lets references name either entry and reach
    // the same bytes.
    c->code.push_back({e.name, p.position, p.length});
  }
}

// From format 15 on, three counts lead the chunk and each record gains a kind and an id. No number
// of variables is written in either layout.
void ArchiveWriter::Variables(const VariablesSpec& v) {
  Chunk* c = Add("VARI");
  const bool wide = format_ >= 15;
  if (wide) {
    c->I32(v.globals);
    c->I32(v.instances);
    c->I32(v.locals);
  }
  for (const VariableSpec& var : v.variables) {
    c->TextRef(var.name);
    if (wide) {
      c->I32(var.kind);
      c->I32(var.id);
    }
    c->U32(static_cast<uint32_t>(var.sites.size()));
    c->SiteRef(var.sites);
    // The record holds just the occurrence count and the first position; the chain hands the full
    // list to Build for linking inside the bytecode.
    c->chains.push_back({wide ? kChainVariable28 : kChainVariable29, var.sites, var.name.value_or("")});
  }
}

// The function count and the local-name lists exist from format 15 on; before that the chunk is a
// bare run of 12-byte records.
void ArchiveWriter::Functions(const FunctionsSpec& f) {
  Chunk* c = Add("FUNC");
  const bool wide = format_ >= 15;
  if (wide) c->U32(static_cast<uint32_t>(f.functions.size()));
  for (const FunctionSpec& fn : f.functions) {
    c->TextRef(fn.name);
    c->U32(static_cast<uint32_t>(fn.sites.size()));
    c->SiteRef(fn.sites);
    c->chains.push_back({kChainFunction, fn.sites, fn.name.value_or("")});
  }
  // With no local names not even a zero count is written, so the chunk ends after the function
  // records.
  if (!wide || f.locals.empty()) return;
  c->U32(static_cast<uint32_t>(f.locals.size()));
  for (const LocalNamesSpec& list : f.locals) {
    // The number of names precedes the code entry's name, and each local name is preceded by its
    // index within the list.
    c->U32(static_cast<uint32_t>(list.names.size()));
    c->TextRef(list.code);
    for (size_t i = 0; i < list.names.size(); ++i) {
      c->U32(static_cast<uint32_t>(i));
      c->TextRef(list.names[i]);
    }
  }
}

// The ten fields and the page number are u16 values, 22 bytes in all, so Align adds two bytes and
// the next record starts on a multiple of four.
void ArchiveWriter::TexturePages(const std::vector<TextureRegionSpec>& regions) {
  Chunk* c = Add("TPAG");
  c->U32(static_cast<uint32_t>(regions.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < regions.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < regions.size(); ++i) {
    c->SetLocal(refs[i], c->Size());
    // Same position as the table slot above, kept for Build to resolve region references from
    // other chunks.
    c->regions.push_back(c->Size());
    for (uint16_t field : regions[i].fields) c->U16(field);
    c->U16(static_cast<uint16_t>(regions[i].page));
    c->Align();
  }
}

// Writes the offset table, then all records, then all image data, so each texture needs two slots:
// one for its record and one for its data. The data's length is not written.
void ArchiveWriter::Textures(const std::vector<TextureSpec>& textures) {
  Chunk* c = Add("TXTR");
  const bool extra = majorVersion_ >= 2;
  c->U32(static_cast<uint32_t>(textures.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < textures.size(); ++i) refs.push_back(c->LocalRef());
  std::vector<size_t> dataRefs;
  for (size_t i = 0; i < textures.size(); ++i) {
    c->SetLocal(refs[i], c->Size());
    c->U32(textures[i].flags);
    // The extra word depends on the major version, not on the format, and moves the data slot
    // behind it by four bytes.
    if (extra) c->U32(textures[i].extra);
    dataRefs.push_back(c->LocalRef());
  }
  for (size_t i = 0; i < textures.size(); ++i) {
    c->SetLocal(dataRefs[i], c->Size());
    c->bytes.insert(c->bytes.end(), textures[i].data.begin(), textures[i].data.end());
    c->Align();
  }
}

// The fonts, then a table of 256 character codes that directly follows the last font and has no
// offset of its own in the chunk.
void ArchiveWriter::Fonts(const std::vector<FontSpec>& fonts, const std::vector<uint16_t>& codeTable) {
  Chunk* c = Add("FONT");
  c->U32(static_cast<uint32_t>(fonts.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < fonts.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontSpec& f = fonts[i];
    if (!f.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(f.name);
    c->TextRef(f.faceName);
    c->I32(f.size);
    c->U32(f.bold ? 1 : 0);
    c->U32(f.italic ? 1 : 0);
    // Stored one higher so that 0 can stand for a negative setting: -1 gives 0, 0 gives 1 and 3
    // gives 4.
    const uint32_t aa = f.antialias < 0 ? 0 : static_cast<uint32_t>(f.antialias + 1) & 0xFF;
    // Packs three values into one word. First character 32, charset 1 and antialias 3 give
    // 0x04010020.
    c->U32(uint32_t{f.first} | uint32_t{f.charset} << 16 | aa << 24);
    c->I32(f.last);
    c->RegionRef(f.region);
    c->F32(f.xScale);
    c->F32(f.yScale);
    c->U32(static_cast<uint32_t>(f.glyphs.size()));
    // Glyphs vary in length, 16 bytes plus 4 for each kerning pair, so they are reached through
    // their own offset table.
    std::vector<size_t> glyphRefs;
    for (size_t g = 0; g < f.glyphs.size(); ++g) glyphRefs.push_back(c->LocalRef());
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const FontGlyphSpec& glyph = f.glyphs[g];
      c->SetLocal(glyphRefs[g], c->Size());
      c->U16(glyph.character);
      for (int16_t v : {glyph.x, glyph.y, glyph.width, glyph.height, glyph.advance, glyph.offset}) {
        c->U16(static_cast<uint16_t>(v));
      }
      c->U16(static_cast<uint16_t>(glyph.kerning.size()));
      for (const auto& [other, amount] : glyph.kerning) {
        c->U16(static_cast<uint16_t>(other));
        c->U16(static_cast<uint16_t>(amount));
      }
    }
    c->Align();
  }
  for (size_t code = 0; code < 256; ++code) {
    // 63 is '?'. The fallback also completes a `codeTable` with fewer than 256 entries, so the
    // table is always 512 bytes long.
    const uint16_t fallback = static_cast<uint16_t>(code < 128 ? code : 63);
    c->U16(code < codeTable.size() ? codeTable[code] : fallback);
  }
}

// A room is a fixed part with slots for its lists, followed by the lists themselves, each with a
// further offset table.
void ArchiveWriter::Rooms(const std::vector<RoomSpec>& rooms) {
  Chunk* c = Add("ROOM");
  c->U32(static_cast<uint32_t>(rooms.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < rooms.size(); ++i) refs.push_back(c->LocalRef());
  // A list {count, offsets} whose records follow it.
  auto list = [c](size_t ref, size_t count, const auto& write) {
    // The slot is set even when `count` is 0, so an empty list has a real offset that leads to a
    // zero count. The record slots are reserved before the first `write`, which may append any
    // number of bytes and may itself call `list`.
    c->SetLocal(ref, c->Size());
    c->U32(static_cast<uint32_t>(count));
    std::vector<size_t> records;
    for (size_t k = 0; k < count; ++k) records.push_back(c->LocalRef());
    for (size_t k = 0; k < count; ++k) {
      c->SetLocal(records[k], c->Size());
      write(k);
    }
  };
  for (size_t i = 0; i < rooms.size(); ++i) {
    const RoomSpec& r = rooms[i];
    if (!r.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(r.name);
    c->TextRef(r.caption);
    c->I32(r.width);
    c->I32(r.height);
    c->I32(r.speed);
    c->I32(r.persistent ? 1 : 0);
    c->U32(r.colour);
    c->I32(r.showColour ? 1 : 0);
    c->I32(r.creationCode);
    c->U32(r.flags);
    // The four slots must be reserved here, in this order, although the lists are written after
    // the rest of the fixed part.
    const size_t backgrounds = c->LocalRef();
    const size_t views = c->LocalRef();
    const size_t instances = c->LocalRef();
    const size_t tiles = c->LocalRef();
    if (format_ >= 6) {
      c->I32(r.physics ? 1 : 0);
      for (int k = 0; k < 4; ++k) c->U32(0);
      c->F32(r.gravityX);
      c->F32(r.gravityY);
      c->F32(r.pixelsToMetres);
    }
    // The upper half of the flags is read as a signed 16-bit number: 0x00020000 gives 2 and is
    // layered, while 0xFFFF0000 gives -1 and is not.
    const bool layered = static_cast<int16_t>(r.flags >> 16) >= 2;
    // A layered room without layers gets a plain 0 in this place, and a room that is not layered
    // has no such word at all. The 0 held in `layers` is never used as a position.
    const size_t layers = layered && !r.layers.empty() ? c->LocalRef() : 0;
    if (layered && r.layers.empty()) c->U32(0);
    list(backgrounds, r.backgrounds.size(), [&](size_t k) {
      const RoomBackgroundSpec& b = r.backgrounds[k];
      for (int32_t w :
           {b.visible, b.foreground, b.index, b.x, b.y, b.htiled, b.vtiled, b.hspeed, b.vspeed, b.stretch}) {
        c->I32(w);
      }
    });
    list(views, r.views.size(), [&](size_t k) {
      const RoomViewSpec& v = r.views[k];
      for (int32_t w : {v.visible, v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                        v.vborder, v.hspeed, v.vspeed, v.object}) {
        c->I32(w);
      }
    });
    list(instances, r.instances.size(), [&](size_t k) {
      const RoomInstanceSpec& n = r.instances[k];
      c->I32(n.x);
      c->I32(n.y);
      c->I32(n.object);
      c->I32(n.id);
      c->I32(n.creationCode);
      c->F32(n.xscale);
      c->F32(n.yscale);
      c->U32(n.colour);
      c->F32(n.rotation);
      c->I32(n.preCreationCode);
    });
    // Shared by the room's own tiles and the tile lists inside its layers, which keeps the two
    // record layouts identical.
    auto tile = [c](const RoomTileSpec& t) {
      for (int32_t w : {t.x, t.y, t.background, t.sourceLeft, t.sourceTop, t.width, t.height, t.depth, t.id}) c->I32(w);
      c->F32(t.xscale);
      c->F32(t.yscale);
      c->U32(t.colour);
    };
    list(tiles, r.tiles.size(), [&](size_t k) { tile(r.tiles[k]); });
    if (!layered || r.layers.empty()) continue;
    list(layers, r.layers.size(), [&](size_t k) {
      const RoomLayerSpec& l = r.layers[k];
      c->TextRef(l.name);
      c->I32(l.id);
      c->I32(l.kind);
      c->I32(l.depth);
      for (float f : {l.x, l.y, l.hspeed, l.vspeed}) c->F32(f);
      c->I32(l.visible);
      // The kind decides what follows the common fields; a kind other than 1 to 4 adds nothing.
      if (l.kind == 1) {
        const RoomLayerBackgroundSpec& b = l.background;
        for (int32_t w : {b.visible, b.foreground, b.sprite, b.htiled, b.vtiled, b.stretch}) c->I32(w);
        c->U32(b.colour);
        c->F32(b.firstFrame);
        c->F32(b.speed);
        c->I32(b.speedType);
      } else if (l.kind == 2) {
        // A count of 0 or more replaces the real one in the output, while the ids written are
        // still those in the list. With -1 and three ids, 3 is written.
        c->U32(static_cast<uint32_t>(l.instanceCount >= 0 ? l.instanceCount : int64_t(l.instances.size())));
        for (int32_t id : l.instances) c->I32(id);
      } else if (l.kind == 3) {
        // Tells an absent list from an empty one: absent leaves a 0 word, empty gets an offset to
        // a zero count. Both words must be written before either list's contents.
        const size_t tileList = l.tileList ? c->LocalRef() : 0;
        if (!l.tileList) c->U32(0);
        const size_t spriteList = l.spriteList ? c->LocalRef() : 0;
        if (!l.spriteList) c->U32(0);
        if (l.tileList) list(tileList, l.tiles.size(), [&](size_t t) { tile(l.tiles[t]); });
        if (l.spriteList) {
          list(spriteList, l.sprites.size(), [&](size_t t) {
            const RoomLayerSpriteSpec& sp = l.sprites[t];
            c->TextRef(sp.name);
            for (int32_t w : {sp.sprite, sp.x, sp.y}) c->I32(w);
            c->F32(sp.xscale);
            c->F32(sp.yscale);
            c->U32(sp.colour);
            c->F32(sp.speed);
            c->I32(sp.speedType);
            c->F32(sp.frame);
            c->F32(sp.rotation);
          });
        }
      } else if (l.kind == 4) {
        c->I32(l.tileset);
        c->I32(l.width);
        c->I32(l.height);
        // The number of cells is not written separately; the record carries just the width and
        // height.
        for (uint32_t cell : l.cells) c->U32(cell);
      }
    });
  }
}

// Nine-word records of fixed size. An absent sound keeps its zero slot so that later indices do
// not move.
void ArchiveWriter::Sounds(const std::vector<SoundSpec>& sounds) {
  Chunk* c = Add("SOND");
  c->U32(static_cast<uint32_t>(sounds.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < sounds.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < sounds.size(); ++i) {
    const SoundSpec& s = sounds[i];
    if (!s.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(s.name);
    c->I32(s.kind);
    c->TextRef(s.extension);
    c->TextRef(s.fileName);
    c->U32(s.effects);
    c->F32(s.volume);
    c->F32(s.pitch);
    c->I32(s.group);
    c->I32(s.audioIndex);
  }
}

// The leading fields are the same for all sprites. What follows depends on `versioned`, on the
// kind and on whether the major version is at least 2.
void ArchiveWriter::Sprites(const std::vector<SpriteSpec>& sprites) {
  Chunk* c = Add("SPRT");
  c->U32(static_cast<uint32_t>(sprites.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < sprites.size(); ++i) refs.push_back(c->LocalRef());
  const bool layerGame = majorVersion_ >= 2;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteSpec& s = sprites[i];
    if (!s.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(s.name);
    for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop, s.transparent, s.smooth,
                      s.preload, s.bboxMode, s.separateMasks, s.xOrigin, s.yOrigin}) {
      c->I32(v);
    }
    if (s.versioned) {
      // Occupies the word where an unversioned sprite has its frame count. A count is not
      // negative, so -1 tells the two layouts apart.
      c->I32(-1);
      c->I32(s.version);
      c->I32(s.kind);
      if (layerGame) {
        c->F32(s.playbackSpeed);
        c->I32(s.speedType);
      }
      if (s.kind == 1 && !s.vectorData.empty()) {
        c->I32(s.vectorVersion);
        // The frame list is part of this layout from vector version 8 on; older versions go
        // straight to the vector data.
        if (s.vectorVersion >= 8) {
          c->I32(static_cast<int32_t>(s.frames.size()));
          for (int32_t region : s.frames) c->RegionRef(region);
        }
        c->bytes.insert(c->bytes.end(), s.vectorData.begin(), s.vectorData.end());
        c->Align();
        continue;
      }
      if (s.kind != 0) {
        // Other kinds are carried as ready-made bytes. The record ends there, with no frame list
        // or masks.
        c->bytes.insert(c->bytes.end(), s.kindData.begin(), s.kindData.end());
        c->Align();
        continue;
      }
      if (layerGame) c->I32(static_cast<int32_t>(s.frames.size()));
    } else {
      c->I32(static_cast<int32_t>(s.frames.size()));
    }
    if (!s.versioned || layerGame) {
      for (int32_t region : s.frames) c->RegionRef(region);
    }
    c->I32(static_cast<int32_t>(s.masks.size()));
    // Masks are packed without gaps and padded once at the end: two masks of 5 bytes take 10, then
    // two zeros follow if the payload was aligned before.
    for (const std::vector<uint8_t>& mask : s.masks) c->bytes.insert(c->bytes.end(), mask.begin(), mask.end());
    c->Align();
  }
}

void ArchiveWriter::Backgrounds(const std::vector<BackgroundSpec>& backgrounds) {
  Chunk* c = Add("BGND");
  c->U32(static_cast<uint32_t>(backgrounds.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < backgrounds.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const BackgroundSpec& b = backgrounds[i];
    if (!b.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(b.name);
    c->I32(b.transparent);
    c->I32(b.smooth);
    c->I32(b.preload);
    c->RegionRef(b.region);
    c->I32(b.tileSetVersion);
    // Versions up to 1 end the record here, so the tile set fields have to stay behind the version
    // word.
    if (b.tileSetVersion <= 1) continue;
    for (int32_t v : b.tileSet) c->I32(v);
    c->I32(0);
    c->I32(b.further[0]);
    c->I32(b.further[1]);
    for (int32_t v : b.tileFrames) c->I32(v);
  }
}

void ArchiveWriter::Paths(const std::vector<PathSpec>& paths) {
  Chunk* c = Add("PATH");
  c->U32(static_cast<uint32_t>(paths.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < paths.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < paths.size(); ++i) {
    const PathSpec& p = paths[i];
    if (!p.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(p.name);
    c->I32(p.kind);
    c->I32(p.closed);
    c->I32(p.precision);
    // The points follow the count directly, 12 bytes each, without an offset table, since they all
    // have the same size.
    c->I32(static_cast<int32_t>(p.points.size()));
    for (const PathPointSpec& pt : p.points) {
      c->F32(pt.x);
      c->F32(pt.y);
      c->F32(pt.speed);
    }
  }
}

void ArchiveWriter::AudioData(const std::vector<AudioDataSpec>& entries) {
  Chunk* c = Add("AUDO");
  c->U32(static_cast<uint32_t>(entries.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < entries.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].present) continue;
    c->SetLocal(refs[i], c->Size());
    // The true length, without the padding: 5 bytes of sound are written as 5, the bytes, then
    // three zeros.
    c->U32(static_cast<uint32_t>(entries[i].data.size()));
    c->bytes.insert(c->bytes.end(), entries[i].data.begin(), entries[i].data.end());
    c->Align();
  }
}

void ArchiveWriter::AudioGroups(const std::vector<Text>& names) {
  Chunk* c = Add("AGRP");
  c->U32(static_cast<uint32_t>(names.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < names.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < names.size(); ++i) {
    c->SetLocal(refs[i], c->Size());
    // The record is a single word, so a name is reached in two steps: the table slot leads to this
    // word, and this word to the text.
    c->TextRef(names[i]);
  }
}

void ArchiveWriter::Shaders(const std::vector<ShaderSpec>& shaders) {
  Chunk* c = Add("SHDR");
  c->U32(static_cast<uint32_t>(shaders.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < shaders.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < shaders.size(); ++i) {
    const ShaderSpec& s = shaders[i];
    if (!s.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(s.name);
    // The top bit tells whether an extension version follows the attributes, and is cleared
    // otherwise so the type cannot set it by accident. Type 1 becomes 0x80000001 with a version
    // and stays 1 without.
    c->U32(s.extensionVersion >= 0 ? (s.type | 0x80000000u) : (s.type & 0x7FFFFFFFu));
    for (const Text& t : s.texts) c->TextRef(t);
    c->U32(static_cast<uint32_t>(s.attributes.size()));
    for (const Text& a : s.attributes) c->TextRef(a);
    if (s.extensionVersion < 0) continue;
    c->U32(static_cast<uint32_t>(s.extensionVersion));
    // Version 1 adds eight zero words and version 2 four more after those, so version 2 writes
    // twelve in total.
    if (s.extensionVersion >= 1) {
      for (int k = 0; k < 8; ++k) c->U32(0);
    }
    if (s.extensionVersion >= 2) {
      for (int k = 0; k < 4; ++k) c->U32(0);
    }
  }
}

void ArchiveWriter::Objects(const std::vector<ObjectSpec>& objects) {
  constexpr int32_t kEventTypes = 15;
  Chunk* c = Add("OBJT");
  c->U32(static_cast<uint32_t>(objects.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < objects.size(); ++i) refs.push_back(c->LocalRef());
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectSpec& o = objects[i];
    if (!o.present) continue;
    c->SetLocal(refs[i], c->Size());
    c->TextRef(o.name);
    for (int32_t w : {o.sprite, o.visible ? 1 : 0, o.solid ? 1 : 0, o.depth, o.persistent ? 1 : 0, o.parent, o.mask}) {
      c->I32(w);
    }
    c->I32(o.physics ? 1 : 0);
    c->I32(o.sensor ? 1 : 0);
    c->I32(o.shape);
    c->F32(o.density);
    c->F32(o.restitution);
    c->I32(o.group);
    c->F32(o.linearDamping);
    c->F32(o.angularDamping);
    // The point count sits among the physics settings, ahead of friction, while the points come
    // after the last setting.
    c->I32(static_cast<int32_t>(o.points.size()));
    c->F32(o.friction);
    c->I32(o.awake ? 1 : 0);
    c->I32(o.kinematic ? 1 : 0);
    for (const auto& [x, y] : o.points) {
      c->F32(x);
      c->F32(y);
    }
    // Each of the 15 event types gets a list, even an empty one, so a type number can serve
    // directly as an index into the table.
    c->I32(kEventTypes);
    std::vector<size_t> lists;
    for (int32_t t = 0; t < kEventTypes; ++t) lists.push_back(c->LocalRef());
    for (int32_t t = 0; t < kEventTypes; ++t) {
      std::vector<const ObjectEventSpec*> events;
      for (const ObjectEventSpec& e : o.events) {
        // Groups by type while keeping the given order within a type. Events typed 3, 0, 3 put the
        // second in list 0 and the first and third in list 3; a type outside 0 to 14 is not
        // written.
        if (e.type == t) events.push_back(&e);
      }
      c->SetLocal(lists[static_cast<size_t>(t)], c->Size());
      c->U32(static_cast<uint32_t>(events.size()));
      std::vector<size_t> entries;
      for (size_t k = 0; k < events.size(); ++k) entries.push_back(c->LocalRef());
      for (size_t k = 0; k < events.size(); ++k) {
        c->SetLocal(entries[k], c->Size());
        c->I32(events[k]->sub);
        c->U32(1);  // one action
        // The one-entry offset table of the action list: the slot points at the word right behind
        // it, where the 14-word action begins.
        const size_t action = c->LocalRef();
        c->SetLocal(action, c->Size());
        for (int32_t w = 0; w < 14; ++w) c->I32(w == 8 ? events[k]->code : 0);  // word 8: the code index
      }
    }
  }
}

// Three nested levels, packages, files and functions, each with its own offset table. An absent
// item keeps a zero slot at its level, and nothing below it is written.
void ArchiveWriter::Extensions(const std::vector<ExtensionPackageSpec>& packages) {
  Chunk* c = Add("EXTN");
  c->U32(static_cast<uint32_t>(packages.size()));
  std::vector<size_t> packageRefs;
  for (size_t i = 0; i < packages.size(); ++i) packageRefs.push_back(c->LocalRef());
  for (size_t i = 0; i < packages.size(); ++i) {
    const ExtensionPackageSpec& p = packages[i];
    if (!p.present) continue;
    c->SetLocal(packageRefs[i], c->Size());
    c->TextRef(p.name);
    c->TextRef(p.secondText);
    c->TextRef(p.thirdText);
    c->U32(static_cast<uint32_t>(p.files.size()));
    std::vector<size_t> fileRefs;
    for (size_t k = 0; k < p.files.size(); ++k) fileRefs.push_back(c->LocalRef());
    for (size_t k = 0; k < p.files.size(); ++k) {
      const ExtensionFileSpec& f = p.files[k];
      if (!f.present) continue;
      c->SetLocal(fileRefs[k], c->Size());
      c->TextRef(f.fileName);
      // The final function comes before the init function.
      c->TextRef(f.finalFunction);
      c->TextRef(f.initFunction);
      c->I32(f.kind);
      c->U32(static_cast<uint32_t>(f.functions.size()));
      std::vector<size_t> functionRefs;
      for (size_t j = 0; j < f.functions.size(); ++j) functionRefs.push_back(c->LocalRef());
      for (size_t j = 0; j < f.functions.size(); ++j) {
        const ExtensionFunctionSpec& fn = f.functions[j];
        if (!fn.present) continue;
        c->SetLocal(functionRefs[j], c->Size());
        c->TextRef(fn.name);
        c->I32(fn.id);
        c->I32(fn.callKind);
        c->I32(fn.resultKind);
        c->TextRef(fn.externalName);
        // A given argument count wins over the number of kinds. The kinds written are still all
        // those in the list.
        c->I32(fn.argCount.value_or(static_cast<int32_t>(fn.argKinds.size())));
        for (int32_t kind : fn.argKinds) c->I32(kind);
      }
    }
  }
}

// Chooses where the texts go and adds none itself. If called more than once, the first place
// counts.
void ArchiveWriter::Strings() {
  Chunk* c = Add("STRG");
  c->strings = true;
}

// The bytes go in unchanged and without fixups, so any image offsets in them must already fit the
// final layout.
void ArchiveWriter::Raw(const std::string& tag, const std::vector<uint8_t>& data) {
  Chunk* c = Add(tag);
  c->bytes = data;
}

bool ArchiveWriter::Raw(const std::string& tag, const std::vector<uint8_t>& data,
                        const std::vector<RawReference>& references) {
  for (const RawReference& r : references) {
    // Everything is checked before Add, so a refusal leaves the writer as it was. The second test
    // catches a sum that wraps around to a small number. A position equal to the size is allowed,
    // since it marks the end of the data.
    if (r.at + 4 > data.size() || r.at + 4 < r.at || (!r.text.has_value() && r.position > data.size())) return false;
  }
  Chunk* c = Add(tag);
  c->bytes = data;
  for (const RawReference& r : references) {
    c->fixups.push_back(r.text.has_value() ? Chunk::MakeFixup(Chunk::Fixup::kText, r.at, *r.text, 0)
                                           : Chunk::MakeFixup(Chunk::Fixup::kLocal, r.at, {}, r.position));
  }
  return true;
}

// Leaves the writer's chunks untouched and patches just the image, so it can run again. After a
// failure `out` may hold a partly finished image, and `error` must point at a string because
// failures write to it.
bool ArchiveWriter::Build(BuiltArchive* out, std::string* error) const {
  *out = BuiltArchive{};
  // The texts, in first-use order, and the STRG chunk that holds them.
  std::vector<std::string> texts;
  std::map<std::string, size_t> textIndex;
  for (const Chunk* c : chunks_) {
    for (const Chunk::Fixup& f : c->fixups) {
      const bool text = f.kind == Chunk::Fixup::kText || f.kind == Chunk::Fixup::kTextIndex;
      // emplace succeeds only for a text not seen before, so equal texts share one copy and one
      // index.
      if (text && textIndex.emplace(f.text, texts.size()).second) texts.push_back(f.text);
    }
  }
  Chunk strings;
  strings.tag = "STRG";
  strings.strings = true;
  std::vector<size_t> textAt(texts.size());
  strings.U32(static_cast<uint32_t>(texts.size()));
  std::vector<size_t> refs;
  for (size_t i = 0; i < texts.size(); ++i) refs.push_back(strings.LocalRef());
  for (size_t i = 0; i < texts.size(); ++i) {
    // The table slots lead to the length word, whereas `textAt` marks the first character four
    // bytes later, which is what text references use.
    strings.SetLocal(refs[i], strings.Size());
    // The length leaves out the closing zero: "abc" is written as 3, the three letters and a zero,
    // 8 bytes in all.
    strings.U32(static_cast<uint32_t>(texts[i].size()));
    textAt[i] = strings.Size();
    strings.bytes.insert(strings.bytes.end(), texts[i].begin(), texts[i].end());
    strings.U8(0);
    strings.Align();
  }

  std::vector<const Chunk*> order;
  bool placed = false;
  for (const Chunk* c : chunks_) {
    if (c->strings) {
      // The first placeholder becomes the generated chunk and any further ones are left out.
      if (!placed) order.push_back(&strings);
      placed = true;
    } else {
      order.push_back(c);
    }
  }
  // Without a placeholder the chunk is added at the end, but only if some text is referred to.
  if (!placed && !texts.empty()) order.push_back(&strings);

  // Lay out the image.
  std::vector<uint8_t>& image = out->bytes;
  image = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  std::vector<size_t> dataAt;
  for (const Chunk* c : order) {
    // The chunk header is always 8 bytes, four for the tag and four for the size, so another tag
    // length would shift the payload.
    if (c->tag.size() != 4) {
      *error = "chunk tag \"" + c->tag + "\" is not four characters";
      return false;
    }
    image.insert(image.end(), c->tag.begin(), c->tag.end());
    const auto size = static_cast<uint32_t>(c->bytes.size());
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(size >> (8 * i)));
    dataAt.push_back(image.size());
    out->chunks.push_back({c->tag, static_cast<uint32_t>(image.size()), size});
    image.insert(image.end(), c->bytes.begin(), c->bytes.end());
  }
  // The size in the FORM header leaves out that header's own 8 bytes.
  const auto formSize = static_cast<uint32_t>(image.size() - 8);
  for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<uint8_t>(formSize >> (8 * i));

  auto put = [&image](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto get = [&image](size_t at) {
    return uint32_t{image[at]} | uint32_t{image[at + 1]} << 8 | uint32_t{image[at + 2]} << 16 |
           uint32_t{image[at + 3]} << 24;
  };
  // Stays 0 only when there is no STRG chunk, and then there are no texts whose offset would be
  // built from it.
  size_t stringsAt = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (order[k] == &strings) stringsAt = dataAt[k];
  }
  for (size_t i = 0; i < texts.size(); ++i) out->texts.push_back({texts[i], static_cast<uint32_t>(stringsAt + textAt[i])});

  // Bytecode positions, by entry name.
  struct Code {
    size_t at;
    uint32_t length;
  };
  std::map<std::string, Code> code;
  for (size_t k = 0; k < order.size(); ++k) {
    for (const Chunk::CodePosition& p : order[k]->code) {
      code[p.name] = Code{dataAt[k] + p.position, p.length};
      out->code.push_back({p.name, static_cast<uint32_t>(dataAt[k] + p.position)});
    }
  }
  // Turns an entry name and byte offset into an image position, or sets the error and returns
  // false.
  auto site = [&](const ReferenceSite& s, size_t* at) {
    const auto found = code.find(s.code);
    if (found == code.end()) {
      *error = "no code entry named \"" + s.code + "\"";
      return false;
    }
    // A reference needs 8 bytes, the word at its offset and the operand word after it. With 12
    // bytes of bytecode, offset 4 passes and offset 8 fails. The sum is made in 64 bits so a huge
    // offset cannot wrap.
    if (uint64_t{s.offset} + 8 > found->second.length) {
      *error = "reference at " + s.code + ":" + std::to_string(s.offset) + " lies past its bytecode";
      return false;
    }
    *at = found->second.at + s.offset;
    return true;
  };

  // Texture regions, by index in the first TPAG chunk.
  auto region = [&](size_t index, size_t* at) {
    for (size_t k = 0; k < order.size(); ++k) {
      if (order[k]->tag != "TPAG") continue;
      // Stops at the first TPAG chunk: an index too large for it is an error, even if another TPAG
      // follows.
      if (index >= order[k]->regions.size()) break;
      *at = dataAt[k] + order[k]->regions[index];
      return true;
    }
    *error = "no texture region " + std::to_string(index);
    return false;
  };

  // Runs after the whole image is laid out, because a fixup may point into a later chunk. The
  // generated STRG chunk is in `order` too, so its own offset table is filled here.
  for (size_t k = 0; k < order.size(); ++k) {
    const Chunk* c = order[k];
    for (const Chunk::Fixup& f : c->fixups) {
      const size_t at = dataAt[k] + f.at;
      switch (f.kind) {
        case Chunk::Fixup::kText:
          // The lookup always finds the text, as the first loop of Build collected it from these
          // same fixups.
          put(at, static_cast<uint32_t>(stringsAt + textAt[textIndex[f.text]]));
          break;
        case Chunk::Fixup::kTextIndex:
          put(at, static_cast<uint32_t>(textIndex[f.text]));
          break;
        case Chunk::Fixup::kLocal:
          put(at, static_cast<uint32_t>(dataAt[k] + f.position));
          break;
        case Chunk::Fixup::kSite: {
          size_t target = 0;
          if (!site(f.site, &target)) return false;
          put(at, static_cast<uint32_t>(target));
          break;
        }
        case Chunk::Fixup::kRegion: {
          size_t target = 0;
          if (!region(f.position, &target)) return false;
          put(at, static_cast<uint32_t>(target));
          break;
        }
      }
    }
    // Each occurrence's operand word holds the distance to the next one.
    for (const Chunk::Chain& chain : c->chains) {
      // Stops one short of the end: the last occurrence has no successor, so its operand keeps the
      // value it was given.
      for (size_t i = 0; i + 1 < chain.sites.size(); ++i) {
        size_t here = 0;
        size_t next = 0;
        if (!site(chain.sites[i], &here) || !site(chain.sites[i + 1], &next)) return false;
        // Measured between the starts of the two references, not between their operand words, and
        // negative when the next one lies earlier in the image.
        const int64_t distance = static_cast<int64_t>(next) - static_cast<int64_t>(here);
        const int bits = chain.kind == kChainVariable29 ? 29 : chain.kind == kChainVariable28 ? 28 : 32;
        // The distance must fit as a signed number of that width. For 28 bits that is -134217728
        // to 134217727; anything else would lose bits under the mask.
        if (distance < -(int64_t{1} << (bits - 1)) || distance >= (int64_t{1} << (bits - 1))) {
          *error = "references to " + chain.name + " lie too far apart";
          return false;
        }
        const uint32_t old = get(here + 4);
        const auto d = static_cast<uint32_t>(distance);
        switch (chain.kind) {
          case kChainVariable29:
            // The top three bits of the operand survive, and the 28-bit case keeps four. There,
            // 0xA0000000 with a distance of 24 becomes 0xA0000018, and with -8 it becomes
            // 0xAFFFFFF8.
            put(here + 4, (old & 0xE0000000u) | (d & 0x1FFFFFFFu));
            break;
          case kChainVariable28:
            put(here + 4, (old & 0xF0000000u) | (d & 0x0FFFFFFFu));
            break;
          case kChainFunction:
            put(here + 4, d);
            break;
        }
      }
    }
  }
  return true;
}

}  // namespace lumarc
