/*
 * Turns a line-based text description of an archive into calls on an ArchiveWriter, one chunk at a
 * time. Read splits the text into words and gathers the lines between "chunk TAG" and "end"; Block
 * then picks the parser for the tag, or Supplied hands the chunk to a function of the caller. A
 * parser fills its records from the lines and calls the writer after the last line has been
 * accepted, so a chunk with a bad line adds nothing, though earlier chunks have already reached
 * the writer. Errors inside the reader go through Fail, which keeps the file, line and reason
 * until Read copies them out.
 */
#include "tools/archive_manifest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "tools/archive_writer.h"

namespace lumarc {

namespace {

// One word of a line. A positional word has just a value; x="a b" has the key x, the value a b,
// and counts as quoted. A positional word's key is empty, so it matches none of the key names the
// parsers compare with.
struct Token {
  std::string key;  // before "=" in a key=value word
  std::string value;
  bool hasKey = false;
  // Set when any part of the word stood in quotes. TextOf needs it to tell the bare word none,
  // which means no text, from the quoted text "none".
  bool quoted = false;
};

// One line of the manifest with its 1-based number for error messages. Read drops lines without
// words, so the parsers may use tokens[0] without a check.
struct Line {
  int number;
  std::vector<Token> tokens;
};

// Holds the state of reading one manifest. The writer and the supplier are borrowed pointers that
// must outlive the reader; the supplier may be null, as long as no chunk asks for it.
class Reader {
 public:
  Reader(std::string file, std::string folder, ArchiveWriter* writer, const ChunkSupplier* supplier)
      : file_(std::move(file)), folder_(std::move(folder)), writer_(writer), supplier_(supplier) {}

  bool Read(const std::string& text, std::string* error);

 private:
  // Returns false so that a check can report and leave in one statement. A later call replaces the
  // stored message, which Fonts uses to put a clearer one over that of Int.
  bool Fail(int line, const std::string& reason) {
    error_ = file_ + ":" + std::to_string(line) + ": " + reason;
    return false;
  }
  bool Tokenize(const std::string& text, int number, std::vector<Token>* out);
  bool Block(const std::string& tag, bool raw, const std::vector<Line>& lines, int startLine);

  bool Header(const std::string& tag, const std::vector<Line>& lines);
  bool Options(const std::vector<Line>& lines);
  bool Languages(const std::vector<Line>& lines);
  bool Scripts(const std::vector<Line>& lines);
  bool GlobalInit(const std::vector<Line>& lines);
  bool Code(const std::vector<Line>& lines);
  bool Variables(const std::vector<Line>& lines);
  bool Functions(const std::vector<Line>& lines);
  bool TexturePages(const std::vector<Line>& lines);
  bool Textures(const std::vector<Line>& lines);
  bool Rooms(const std::vector<Line>& lines);
  bool Sounds(const std::vector<Line>& lines);
  bool Fonts(const std::vector<Line>& lines);
  bool AudioData(const std::vector<Line>& lines);
  bool AudioGroups(const std::vector<Line>& lines);
  bool Objects(const std::vector<Line>& lines);
  bool Sprites(const std::vector<Line>& lines);
  bool Shaders(const std::vector<Line>& lines);
  bool Extensions(const std::vector<Line>& lines);
  bool Supplied(const std::string& tag, const std::vector<Line>& lines, int startLine);
  bool Float(const Line& l, const std::string& text, float* out);
  bool Raw(const std::string& tag, const std::vector<Line>& lines);

  // Value readers; each fails with the line's number.
  bool Int(const Line& l, const std::string& text, int64_t lo, int64_t hi, int64_t* out);
  bool U32(const Line& l, const std::string& text, uint32_t* out);
  bool I32(const Line& l, const std::string& text, int32_t* out);
  bool U64(const Line& l, const std::string& text, uint64_t* out);
  bool Hex(const Line& l, const std::string& text, std::vector<uint8_t>* out);
  bool File(const Line& l, const std::string& name, std::vector<uint8_t>* out);
  bool Sites(const Line& l, const std::string& text, std::vector<ReferenceSite>* out);
  // An empty quoted text "" is a present text of length 0, unlike the bare word none, which gives
  // no text at all.
  static Text TextOf(const Token& t) {
    if (!t.quoted && t.value == "none") return std::nullopt;
    return t.value;
  }
  // The positional word at i, which must exist.
  bool Need(const Line& l, size_t count) {
    // The count includes the keyword: Need(l, 3) asks for two values and its message says so. It
    // is a lower bound, so further words pass here and the caller decides about them. It must come
    // before any access to tokens[1] and beyond.
    if (l.tokens.size() >= count) return true;
    return Fail(l.number, "\"" + l.tokens[0].value + "\" needs " + std::to_string(count - 1) + " values");
  }

  std::string file_;
  // The folder that file names in the manifest are relative to. When it is empty the names are
  // used as they stand.
  std::string folder_;
  ArchiveWriter* writer_;
  const ChunkSupplier* supplier_;
  std::string error_;
};

// Follows getline: an empty text gives no parts and a separator at the end adds none, so "1,2,"
// gives 1 and 2. An empty part in the middle is kept, so "1,,2" gives three parts and the number
// readers refuse the second.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Cuts one line into words. Quoted and plain pieces that touch belong to the same word, so ab"c d"
// gives the single value abc d. Quotes are needed for blanks, for a leading # and for escapes.
bool Reader::Tokenize(const std::string& text, int number, std::vector<Token>* out) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // The carriage return counts as a blank because getline removes only the line feed. Without
    // it, the last word of each line in a file with CRLF line ends would carry a stray character.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A # starts a comment only where a word would begin; inside a word it is an ordinary
    // character, so a#b stays one word.
    if (c == '#') break;
    Token t;
    std::string current;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
      const char ch = text[i];
      // Only the first = before any quote divides the word: a=b=c has the key a and the value b=c,
      // while "a=b" in quotes stays a positional value.
      if (ch == '=' && !t.hasKey && !t.quoted) {
        t.hasKey = true;
        t.key = current;
        current.clear();
        ++i;
        continue;
      }
      if (ch != '"') {
        current += ch;
        ++i;
        continue;
      }
      // A quoted part.
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char q = text[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q != '\\') {
          current += q;
          continue;
        }
        if (i >= text.size()) return Fail(number, "a text ends in \\");
        q = text[i++];
        switch (q) {
          case 'n': current += '\n'; break;
          case 't': current += '\t'; break;
          case '"': current += '"'; break;
          case '\\': current += '\\'; break;
          case 'x': {
            // Takes the next two characters and no more: \x41 gives A, and \x412 gives A followed
            // by the digit 2. The length is tested first because the escape may stand at the end
            // of the line.
            if (i + 2 > text.size()) return Fail(number, "\\x needs two hex digits");
            const std::string hex = text.substr(i, 2);
            char* end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            if (end != hex.c_str() + 2) return Fail(number, "\\x needs two hex digits");
            current += static_cast<char>(v);
            i += 2;
            break;
          }
          default:
            return Fail(number, std::string("unknown escape \\") + q);
        }
      }
      // A quoted text cannot run on to the next line, since Tokenize sees one line at a time. Line
      // breaks inside a text are written as \n.
      if (!closed) return Fail(number, "a text is not closed");
    }
    t.value = current;
    out->push_back(t);
  }
  return true;
}

// Reads a whole word as a number within lo to hi and leaves out untouched on failure. Base 0 lets
// the prefix choose the notation: 16 and 0x10 are the same, but a leading zero means octal, so 010
// is 8.
bool Reader::Int(const Line& l, const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
  // The C conversion functions set errno on overflow but do not clear it on success, so an old
  // value would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  long long v = 0;
  if (!text.empty() && text[0] == '-') {
    v = std::strtoll(text.c_str(), &end, 0);
  } else {
    // Positive numbers go through the unsigned conversion, so a value past INT64_MAX is seen as it
    // is and refused before the cast could turn it negative.
    const unsigned long long u = std::strtoull(text.c_str(), &end, 0);
    if (u > static_cast<unsigned long long>(INT64_MAX)) return Fail(l.number, "\"" + text + "\" is out of range");
    v = static_cast<long long>(u);
  }
  // The end pointer must have reached the end of the word, which refuses 12abc. The empty word
  // needs its own test, because there the end pointer equals both the start and the end.
  if (text.empty() || end != text.c_str() + text.size() || errno != 0) {
    return Fail(l.number, "\"" + text + "\" is not a number");
  }
  if (v < lo || v > hi) return Fail(l.number, "\"" + text + "\" is out of range");
  *out = v;
  return true;
}

bool Reader::U32(const Line& l, const std::string& text, uint32_t* out) {
  // So -1 gives 0xFFFFFFFF, while anything below -2147483648 or above 4294967295 is out of range.
  int64_t v = 0;
  // A negative number is accepted as its 32-bit pattern.
  if (!Int(l, text, INT32_MIN, UINT32_MAX, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Also takes the unsigned notation of a 32-bit pattern, so 0xFFFFFFFF and -1 both give -1. The
// bounds match those of U32 and only the type of the result differs.
bool Reader::I32(const Line& l, const std::string& text, int32_t* out) {
  int64_t v = 0;
  if (!Int(l, text, INT32_MIN, UINT32_MAX, &v)) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// Int works in signed 64 bits and refuses values above INT64_MAX, so positive numbers are
// converted here directly over the full unsigned range. Negative ones go through Int and keep
// their bit pattern: -1 sets all 64 bits.
bool Reader::U64(const Line& l, const std::string& text, uint64_t* out) {
  if (!text.empty() && text[0] == '-') {
    int64_t v = 0;
    if (!Int(l, text, INT64_MIN, 0, &v)) return false;
    *out = static_cast<uint64_t>(v);
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long u = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || end != text.c_str() + text.size() || errno != 0) {
    return Fail(l.number, "\"" + text + "\" is not a number");
  }
  *out = u;
  return true;
}

// Reads two digits per byte, so 0AFF gives the bytes 10 and 255. The bytes are appended to out,
// which lets several hex words build one block; on a bad pair, those before it have already been
// added, and the callers drop the record.
bool Reader::Hex(const Line& l, const std::string& text, std::vector<uint8_t>* out) {
  if (text.size() % 2 != 0) return Fail(l.number, "\"" + text + "\" is not whole bytes of hex");
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    char* end = nullptr;
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return Fail(l.number, "\"" + text + "\" is not hex");
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Appends the file's bytes to out and does not replace what is there, so a record can join several
// sources. Binary mode keeps the bytes as they are on platforms that would translate line ends.
bool Reader::File(const Line& l, const std::string& name, std::vector<uint8_t>* out) {
  const std::string path = folder_.empty() ? name : folder_ + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(l.number, "cannot read " + path);
  out->insert(out->end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Reads a list such as main:8,main:20. The last colon divides a part, so an entry name may hold
// colons itself: a:b:16 is offset 16 in the entry a:b. A comma cannot be part of a name.
bool Reader::Sites(const Line& l, const std::string& text, std::vector<ReferenceSite>* out) {
  for (const std::string& part : Split(text, ',')) {
    const size_t colon = part.rfind(':');
    if (colon == std::string::npos) return Fail(l.number, "\"" + part + "\" is not <entry>:<offset>");
    ReferenceSite site;
    site.code = part.substr(0, colon);
    if (!U32(l, part.substr(colon + 1), &site.offset)) return false;
    out->push_back(site);
  }
  return true;
}

// Fills one record from lines of the form field then values. Fields left out keep the record's
// initial values, and a field given twice takes the later value, except room_order, which grows.
// The tag goes along to the writer, because three tags share this parser.
bool Reader::Header(const std::string& tag, const std::vector<Line>& lines) {
  HeaderSpec h;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    const auto& t = l.tokens;
    auto u32 = [&](uint32_t* field) { return Need(l, 2) && U32(l, t[1].value, field); };
    auto text = [&](Text* field) {
      if (!Need(l, 2)) return false;
      *field = TextOf(t[1]);
      return true;
    };
    bool ok = true;
    if (key == "debugging_disabled" || key == "format") {
      uint32_t v = 0;
      ok = u32(&v);
      // The value is read as 32 bits and checked before it is cut to a byte; 256 would otherwise
      // turn into 0. A negative number arrives here as a large one and is refused too.
      if (ok && v > 255) return Fail(l.number, key + " is one byte");
      (key == "format" ? h.format : h.debuggingDisabled) = static_cast<uint8_t>(v);
    } else if (key == "display_name") {
      ok = text(&h.displayName);
    } else if (key == "config_name") {
      ok = text(&h.configName);
    } else if (key == "internal_name") {
      ok = text(&h.internalName);
    } else if (key == "caption") {
      ok = text(&h.caption);
    } else if (key == "last_instance_id") {
      ok = u32(&h.lastInstanceId);
    } else if (key == "last_tile_id") {
      ok = u32(&h.lastTileId);
    } else if (key == "game_id") {
      ok = u32(&h.gameId);
    } else if (key == "identifier") {
      std::vector<uint8_t> bytes;
      ok = Need(l, 2) && Hex(l, t[1].value, &bytes);
      // 16 bytes are 32 hex digits. The check on the size comes before the copy loop, which reads
      // exactly 16 elements.
      if (ok && bytes.size() != 16) return Fail(l.number, "the identifier is 16 bytes");
      for (size_t i = 0; ok && i < 16; ++i) h.identifier[i] = bytes[i];
    } else if (key == "version") {
      ok = Need(l, 5) && U32(l, t[1].value, &h.majorVersion) && U32(l, t[2].value, &h.minorVersion) &&
           U32(l, t[3].value, &h.release) && U32(l, t[4].value, &h.build);
    } else if (key == "window") {
      ok = Need(l, 3) && U32(l, t[1].value, &h.windowWidth) && U32(l, t[2].value, &h.windowHeight);
    } else if (key == "flags") {
      ok = u32(&h.flags);
    } else if (key == "kept") {
      // The keyword and seven values make eight words. The loop stops at the first value that
      // fails, and the shared test at the end of the loop body then leaves the parser.
      ok = Need(l, 8);
      for (size_t i = 0; ok && i < 7; ++i) ok = U32(l, t[i + 1].value, &h.kept[i]);
    } else if (key == "field_104") {
      ok = Need(l, 2) && U64(l, t[1].value, &h.field104);
    } else if (key == "option_flags") {
      ok = Need(l, 2) && U64(l, t[1].value, &h.optionFlags);
    } else if (key == "steam_app_id") {
      ok = Need(l, 2) && I32(l, t[1].value, &h.steamAppId);
    } else if (key == "field_124") {
      ok = u32(&h.field124);
    } else if (key == "room_order") {
      // Each word after the keyword is one room number, and several room_order lines add up to one
      // list in the order they are written. A line without numbers adds nothing.
      for (size_t i = 1; ok && i < t.size(); ++i) {
        uint32_t room = 0;
        ok = U32(l, t[i].value, &room);
        h.roomOrder.push_back(room);
      }
    } else if (key == "kept_after_rooms") {
      ok = Need(l, 11);
      for (size_t i = 0; ok && i < 10; ++i) ok = U32(l, t[i + 1].value, &h.keptAfterRooms[i]);
    } else if (key == "game_speed") {
      if (!Need(l, 2)) return false;
      char* end = nullptr;
      h.gameSpeed = std::strtof(t[1].value.c_str(), &end);
      // The conversion stops at the first character that is not part of a number, so a word such
      // as 60fps is refused.
      if (end != t[1].value.c_str() + t[1].value.size()) return Fail(l.number, "game_speed is a number");
    } else {
      return Fail(l.number, "unknown header field \"" + key + "\"");
    }
    if (!ok) return false;
  }
  writer_->Header(h, tag);
  return true;
}

// Reads the fields of both the new and the old layout into one record, and a layout line chooses
// between them. The word lines fill the array of old option words, while constants are gathered in
// the order of their lines.
bool Reader::Options(const std::vector<Line>& lines) {
  OptionsSpec o;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    const auto& t = l.tokens;
    auto i32 = [&](int32_t* field) { return Need(l, 2) && I32(l, t[1].value, field); };
    bool ok = true;
    if (key == "layout") {
      ok = Need(l, 2);
      if (ok && t[1].value != "new" && t[1].value != "old") return Fail(l.number, "layout is new or old");
      o.newLayout = t[1].value == "new";
    } else if (key == "marker") {
      ok = i32(&o.marker);
    } else if (key == "version") {
      ok = i32(&o.version);
    } else if (key == "flags") {
      ok = Need(l, 2) && U64(l, t[1].value, &o.flags);
    } else if (key == "scale") {
      ok = i32(&o.scale);
    } else if (key == "window_colour") {
      ok = Need(l, 2) && U32(l, t[1].value, &o.windowColour);
    } else if (key == "display") {
      ok = Need(l, 4) && I32(l, t[1].value, &o.colourDepth) && I32(l, t[2].value, &o.resolution) &&
           I32(l, t[3].value, &o.frequency);
    } else if (key == "kept36") {
      ok = i32(&o.kept36);
    } else if (key == "kept40") {
      ok = i32(&o.kept40);
    } else if (key == "kept52") {
      ok = Need(l, 2) && U32(l, t[1].value, &o.kept52);
    } else if (key == "kept56") {
      ok = i32(&o.kept56);
    } else if (key == "word") {
      uint32_t offset = 0;
      int32_t value = 0;
      ok = Need(l, 3) && U32(l, t[1].value, &offset) && I32(l, t[2].value, &value);
      // The offset counts bytes and the array counts 32-bit words: offset 136 is index 34, the
      // highest one allowed. Both conditions must hold before the division, since an offset like 6
      // lies in no word of its own.
      if (ok && (offset % 4 != 0 || offset > 136)) return Fail(l.number, "an older option word lies at 0, 4 ... 136");
      if (ok) o.oldWords[offset / 4] = value;
    } else if (key == "constant") {
      ok = Need(l, 3);
      // Name and value are taken as written, without TextOf, so here the bare word none is the
      // text none and not a missing one.
      if (ok) o.constants.push_back({t[1].value, t[2].value});
    } else {
      return Fail(l.number, "unknown options field \"" + key + "\"");
    }
    if (!ok) return false;
  }
  writer_->Options(o);
  return true;
}

bool Reader::Languages(const std::vector<Line>& lines) {
  LanguageSpec s;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    const auto& t = l.tokens;
    if (key == "unread") {
      if (!Need(l, 2) || !U32(l, t[1].value, &s.unread)) return false;
    } else if (key == "entries") {
      for (size_t i = 1; i < t.size(); ++i) s.entries.push_back(TextOf(t[i]));
    } else if (key == "language") {
      if (!Need(l, 3)) return false;
      // The first two words after the keyword describe the language, and all words from index 3 on
      // are its texts in order. A bare none among them keeps its place as a missing text, so the
      // texts after it do not move up.
      LanguageSpec::Language lang{TextOf(t[1]), TextOf(t[2]), {}};
      for (size_t i = 3; i < t.size(); ++i) lang.texts.push_back(TextOf(t[i]));
      s.languages.push_back(lang);
    } else {
      return Fail(l.number, "unknown language field \"" + key + "\"");
    }
  }
  writer_->Languages(s);
  return true;
}

// The position of a line gives the script's place in the list. An empty line therefore still adds
// a record, which keeps the scripts after it from moving up.
bool Reader::Scripts(const std::vector<Line>& lines) {
  std::vector<ScriptSpec> scripts;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "empty") {
      scripts.push_back(ScriptSpec{false, std::nullopt, 0});
    } else if (key == "script") {
      ScriptSpec s;
      if (!Need(l, 3) || !U32(l, l.tokens[2].value, &s.code)) return false;
      s.name = TextOf(l.tokens[1]);
      scripts.push_back(s);
    } else {
      return Fail(l.number, "unknown script field \"" + key + "\"");
    }
  }
  writer_->Scripts(scripts);
  return true;
}

// Collects code numbers in the order written. They may share one line or be spread over several
// code lines with the same result.
bool Reader::GlobalInit(const std::vector<Line>& lines) {
  std::vector<uint32_t> codes;
  for (const Line& l : lines) {
    if (l.tokens[0].value != "code") return Fail(l.number, "unknown global code field \"" + l.tokens[0].value + "\"");
    if (!Need(l, 2)) return false;
    for (size_t i = 1; i < l.tokens.size(); ++i) {
      uint32_t code = 0;
      if (!U32(l, l.tokens[i].value, &code)) return false;
      codes.push_back(code);
    }
  }
  writer_->GlobalInit(codes);
  return true;
}

// Each entry line gives a name and then key=value words in any order. Fields that are not given
// keep the record's initial values, and the order of the lines is the order of the entries.
bool Reader::Code(const std::vector<Line>& lines) {
  std::vector<CodeEntrySpec> entries;
  for (const Line& l : lines) {
    if (l.tokens[0].value != "entry") return Fail(l.number, "unknown code field \"" + l.tokens[0].value + "\"");
    if (!Need(l, 2)) return false;
    CodeEntrySpec e;
    e.name = l.tokens[1].value;
    for (size_t i = 2; i < l.tokens.size(); ++i) {
      const Token& t = l.tokens[i];
      uint32_t v = 0;
      if (t.key == "locals" || t.key == "arguments") {
        if (!U32(l, t.value, &v)) return false;
        // The value arrives as 32 bits and is checked before it is narrowed. 65536 would turn into
        // 0, and -1, which U32 reads as 0xFFFFFFFF, is refused as well.
        if (v > 0xFFFF) return Fail(l.number, t.key + " is 16 bits");
        (t.key == "locals" ? e.locals : e.arguments) = static_cast<uint16_t>(v);
      } else if (t.key == "words") {
        // The instruction words are given as a comma-separated list, each in decimal or with a 0x
        // prefix. A second words= on the line adds to the first, so a long list can be split.
        for (const std::string& w : Split(t.value, ',')) {
          if (!U32(l, w, &v)) return false;
          e.words.push_back(v);
        }
      } else if (t.key == "shares") {
        // Keeps only the name of the other entry. The name is not looked up here, so the order in
        // which the two entries are listed plays no part in the parsing.
        e.sharesWith = t.value;
      } else if (t.key == "offset") {
        if (!U32(l, t.value, &e.sharedOffset)) return false;
      } else {
        return Fail(l.number, "unknown code entry field \"" + t.key + "\"");
      }
    }
    entries.push_back(e);
  }
  writer_->Code(entries);
  return true;
}

// Reads the three counts and the list of variables. The counts come from the manifest as they are
// and are not worked out from the variable lines.
bool Reader::Variables(const std::vector<Line>& lines) {
  VariablesSpec s;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "counts") {
      if (!Need(l, 4) || !I32(l, l.tokens[1].value, &s.globals) || !I32(l, l.tokens[2].value, &s.instances) ||
          !I32(l, l.tokens[3].value, &s.locals)) {
        return false;
      }
    } else if (key == "variable") {
      if (!Need(l, 2)) return false;
      VariableSpec v;
      v.name = TextOf(l.tokens[1]);
      for (size_t i = 2; i < l.tokens.size(); ++i) {
        const Token& t = l.tokens[i];
        bool ok = true;
        if (t.key == "kind") {
          ok = I32(l, t.value, &v.kind);
        } else if (t.key == "id") {
          ok = I32(l, t.value, &v.id);
        } else if (t.key == "at") {
          // Sites appends, so a variable can have several at= words, each with its own list of
          // entry:offset places.
          ok = Sites(l, t.value, &v.sites);
        } else {
          return Fail(l.number, "unknown variable field \"" + t.key + "\"");
        }
        if (!ok) return false;
      }
      s.variables.push_back(v);
    } else {
      return Fail(l.number, "unknown variable field \"" + key + "\"");
    }
  }
  writer_->Variables(s);
  return true;
}

// Two kinds of line feed two separate lists, so function and locals lines may be mixed freely;
// only the order within each kind matters.
bool Reader::Functions(const std::vector<Line>& lines) {
  FunctionsSpec s;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "function") {
      if (!Need(l, 2)) return false;
      FunctionSpec f;
      f.name = TextOf(l.tokens[1]);
      for (size_t i = 2; i < l.tokens.size(); ++i) {
        const Token& t = l.tokens[i];
        if (t.key != "at") return Fail(l.number, "unknown function field \"" + t.key + "\"");
        if (!Sites(l, t.value, &f.sites)) return false;
      }
      s.functions.push_back(f);
    } else if (key == "locals") {
      if (!Need(l, 2)) return false;
      // The first name belongs to the list itself and the words after it are the local names, in
      // order. A line with just the first name gives an empty list.
      LocalNamesSpec list{TextOf(l.tokens[1]), {}};
      for (size_t i = 2; i < l.tokens.size(); ++i) list.names.push_back(TextOf(l.tokens[i]));
      s.locals.push_back(list);
    } else {
      return Fail(l.number, "unknown function field \"" + key + "\"");
    }
  }
  writer_->Functions(s);
  return true;
}

// Each region line becomes one record, and its place in the chunk is its index. Both words are
// optional and an omitted one leaves the record's initial values.
bool Reader::TexturePages(const std::vector<Line>& lines) {
  std::vector<TextureRegionSpec> regions;
  for (const Line& l : lines) {
    if (l.tokens[0].value != "region") return Fail(l.number, "unknown region field \"" + l.tokens[0].value + "\"");
    TextureRegionSpec r;
    for (size_t i = 1; i < l.tokens.size(); ++i) {
      const Token& t = l.tokens[i];
      if (t.key == "page") {
        int64_t page = 0;
        if (!Int(l, t.value, INT16_MIN, INT16_MAX, &page)) return false;
        r.page = static_cast<int16_t>(page);
      } else if (t.key == "fields") {
        const std::vector<std::string> parts = Split(t.value, ',');
        // The number of parts is checked before the loop, which reads parts[0] to parts[9] without
        // further tests.
        if (parts.size() != 10) return Fail(l.number, "a region has 10 fields");
        for (size_t k = 0; k < 10; ++k) {
          int64_t v = 0;
          // Accepts the signed and the unsigned notation of 16 bits and stores the pattern, so -1
          // and 65535 give the same field.
          if (!Int(l, parts[k], INT16_MIN, UINT16_MAX, &v)) return false;
          r.fields[k] = static_cast<uint16_t>(v);
        }
      } else {
        return Fail(l.number, "unknown region field \"" + t.key + "\"");
      }
    }
    regions.push_back(r);
  }
  writer_->TexturePages(regions);
  return true;
}

// The file and hex words both append to the same data, so a texture can be put together from
// several pieces in the order of the words.
bool Reader::Textures(const std::vector<Line>& lines) {
  std::vector<TextureSpec> textures;
  for (const Line& l : lines) {
    if (l.tokens[0].value != "texture") return Fail(l.number, "unknown texture field \"" + l.tokens[0].value + "\"");
    TextureSpec s;
    for (size_t i = 1; i < l.tokens.size(); ++i) {
      const Token& t = l.tokens[i];
      bool ok = true;
      if (t.key == "flags") {
        ok = U32(l, t.value, &s.flags);
      } else if (t.key == "extra") {
        ok = U32(l, t.value, &s.extra);
      } else if (t.key == "file") {
        ok = File(l, t.value, &s.data);
      } else if (t.key == "hex") {
        ok = Hex(l, t.value, &s.data);
      } else {
        return Fail(l.number, "unknown texture field \"" + t.key + "\"");
      }
      if (!ok) return false;
    }
    textures.push_back(s);
  }
  writer_->Textures(textures);
  return true;
}

// The whole word must be a number, so 1.5x and the empty word are refused. The result is stored
// before that check, so on failure out has already changed and the caller must give up the record.
bool Reader::Float(const Line& l, const std::string& text, float* out) {
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size()) return Fail(l.number, "\"" + text + "\" is not a number");
  return true;
}

// A room line opens a room, and the background, view, instance and tile lines after it go to that
// latest room. Room and empty lines together give the rooms their positions.
bool Reader::Rooms(const std::vector<Line>& lines) {
  std::vector<RoomSpec> rooms;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "empty") {
      RoomSpec r;
      r.present = false;
      rooms.push_back(r);
      continue;
    }
    // Both checks must come before the record lines are handled, because those use rooms.back(),
    // which is undefined on an empty list.
    if (key != "room" && rooms.empty()) return Fail(l.number, "\"" + key + "\" comes before the first room");
    if (key != "room" && !rooms.back().present) return Fail(l.number, "an empty room has no records");
    // The key=value words of a record line, each into a field of the record.
    struct Field {
      const char* name;
      // Exactly one of the four pointers is set in each row, and it decides both the reader and
      // the target: i for I32, f for Float, u for U32, text for TextOf. A row with only a name and
      // one address fills i.
      int32_t* i;
      float* f = nullptr;
      uint32_t* u = nullptr;
      Text* text = nullptr;
    };
    // Goes through the words from index first: 2 for a room, whose name comes before them, and 1
    // for the other records. The order of the words is free, and a field that is not named keeps
    // the value its variable had before.
    auto fields = [&](size_t first, const std::vector<Field>& table) {
      for (size_t k = first; k < l.tokens.size(); ++k) {
        const Token& t = l.tokens[k];
        const Field* field = nullptr;
        for (const Field& candidate : table) {
          // The test on hasKey makes a bare word fail as an unknown field instead of being
          // compared by its empty key.
          if (t.hasKey && t.key == candidate.name) field = &candidate;
        }
        if (field == nullptr) {
          return Fail(l.number, "unknown " + key + " field \"" + (t.hasKey ? t.key : t.value) + "\"");
        }
        bool ok = true;
        if (field->text != nullptr) {
          *field->text = TextOf(t);
        } else if (field->i != nullptr) {
          ok = I32(l, t.value, field->i);
        } else if (field->f != nullptr) {
          ok = Float(l, t.value, field->f);
        } else {
          ok = U32(l, t.value, field->u);
        }
        if (!ok) return false;
      }
      return true;
    };
    if (key == "room") {
      if (!Need(l, 2)) return false;
      RoomSpec r;
      r.name = TextOf(l.tokens[1]);
      // The table has no column for bool, so the three switches are read as integers and converted
      // afterwards, any value but 0 meaning true. Their values here are the defaults: a room
      // without show_colour= gets it switched on.
      int32_t persistent = 0;
      int32_t showColour = 1;
      int32_t physics = 0;
      // The rows hold addresses inside r and the three locals, so all of these must exist before
      // the table is built, and r is copied into the list only after the fields have been filled.
      if (!fields(2, {{"caption", nullptr, nullptr, nullptr, &r.caption},
                      {"width", &r.width},
                      {"height", &r.height},
                      {"speed", &r.speed},
                      {"persistent", &persistent},
                      {"colour", nullptr, nullptr, &r.colour},
                      {"show_colour", &showColour},
                      {"code", &r.creationCode},
                      {"flags", nullptr, nullptr, &r.flags},
                      {"physics", &physics},
                      {"gravity_x", nullptr, &r.gravityX},
                      {"gravity_y", nullptr, &r.gravityY},
                      {"pixels_to_metres", nullptr, &r.pixelsToMetres}})) {
        return false;
      }
      r.persistent = persistent != 0;
      r.showColour = showColour != 0;
      r.physics = physics != 0;
      rooms.push_back(r);
    } else if (key == "background") {
      RoomBackgroundSpec b;
      if (!fields(1, {{"visible", &b.visible},
                      {"foreground", &b.foreground},
                      {"index", &b.index},
                      {"x", &b.x},
                      {"y", &b.y},
                      {"htiled", &b.htiled},
                      {"vtiled", &b.vtiled},
                      {"hspeed", &b.hspeed},
                      {"vspeed", &b.vspeed},
                      {"stretch", &b.stretch}})) {
        return false;
      }
      rooms.back().backgrounds.push_back(b);
    } else if (key == "view") {
      RoomViewSpec v;
      if (!fields(1, {{"visible", &v.visible},
                      {"xview", &v.xview},
                      {"yview", &v.yview},
                      {"wview", &v.wview},
                      {"hview", &v.hview},
                      {"xport", &v.xport},
                      {"yport", &v.yport},
                      {"wport", &v.wport},
                      {"hport", &v.hport},
                      {"hborder", &v.hborder},
                      {"vborder", &v.vborder},
                      {"hspeed", &v.hspeed},
                      {"vspeed", &v.vspeed},
                      {"object", &v.object}})) {
        return false;
      }
      rooms.back().views.push_back(v);
    } else if (key == "instance") {
      RoomInstanceSpec n;
      if (!fields(1, {{"x", &n.x},
                      {"y", &n.y},
                      {"object", &n.object},
                      {"id", &n.id},
                      {"code", &n.creationCode},
                      {"xscale", nullptr, &n.xscale, nullptr},
                      {"yscale", nullptr, &n.yscale, nullptr},
                      {"colour", nullptr, nullptr, &n.colour},
                      {"rotation", nullptr, &n.rotation, nullptr},
                      {"precode", &n.preCreationCode}})) {
        return false;
      }
      // Instances join the latest room in the order of their lines; the same goes for its
      // backgrounds, views and tiles, each in a list of its own.
      rooms.back().instances.push_back(n);
    } else if (key == "tile") {
      RoomTileSpec t;
      if (!fields(1, {{"x", &t.x},
                      {"y", &t.y},
                      {"background", &t.background},
                      {"left", &t.sourceLeft},
                      {"top", &t.sourceTop},
                      {"width", &t.width},
                      {"height", &t.height},
                      {"depth", &t.depth},
                      {"id", &t.id},
                      {"xscale", nullptr, &t.xscale, nullptr},
                      {"yscale", nullptr, &t.yscale, nullptr},
                      {"colour", nullptr, nullptr, &t.colour}})) {
        return false;
      }
      rooms.back().tiles.push_back(t);
    } else {
      return Fail(l.number, "unknown room field \"" + key + "\"");
    }
  }
  writer_->Rooms(rooms);
  return true;
}

// Builds the list of sounds by position. An empty line adds a record marked as not present, so the
// index of each later sound stays the same.
bool Reader::Sounds(const std::vector<Line>& lines) {
  std::vector<SoundSpec> sounds;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    SoundSpec s;
    if (key == "empty") {
      s.present = false;
      sounds.push_back(s);
      continue;
    }
    if (key != "sound") return Fail(l.number, "SOND takes sound and empty lines, not \"" + key + "\"");
    if (!Need(l, 2)) return false;
    s.name = TextOf(l.tokens[1]);
    for (size_t k = 2; k < l.tokens.size(); ++k) {
      const Token& t = l.tokens[k];
      bool ok = true;
      if (t.key == "kind") {
        ok = I32(l, t.value, &s.kind);
      } else if (t.key == "extension") {
        // Texts go through TextOf, which cannot fail, so ok stays true. The number fields report
        // through ok and share the test at the end of the loop.
        s.extension = TextOf(t);
      } else if (t.key == "file") {
        s.fileName = TextOf(t);
      } else if (t.key == "effects") {
        ok = U32(l, t.value, &s.effects);
      } else if (t.key == "volume") {
        ok = Float(l, t.value, &s.volume);
      } else if (t.key == "pitch") {
        ok = Float(l, t.value, &s.pitch);
      } else if (t.key == "group") {
        ok = I32(l, t.value, &s.group);
      } else if (t.key == "index") {
        ok = I32(l, t.value, &s.audioIndex);
      } else {
        return Fail(l.number, "unknown sound field \"" + (t.hasKey ? t.key : t.value) + "\"");
      }
      if (!ok) return false;
    }
    sounds.push_back(s);
  }
  writer_->Sounds(sounds);
  return true;
}

// A font line opens a font and the glyph lines after it add to the latest one. Code lines belong
// to the whole chunk and not to a font, so they may stand anywhere, even between the glyphs.
bool Reader::Fonts(const std::vector<Line>& lines) {
  std::vector<FontSpec> fonts;
  std::vector<uint16_t> codes;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "empty") {
      FontSpec f;
      f.present = false;
      fonts.push_back(f);
      continue;
    }
    if (key == "code") {
      int64_t code = 0, character = 0;
      if (!Need(l, 3) || !Int(l, l.tokens[1].value, 0, 255, &code) ||
          !Int(l, l.tokens[2].value, 0, 0xFFFF, &character)) {
        return false;
      }
      // The first code line creates the full table of 256 entries before its own is changed: 0 to
      // 127 stand for themselves and the rest for 63, the question mark. Without any code line the
      // table stays empty, and the writer is given it that way.
      if (codes.empty()) {
        for (int c = 0; c < 256; ++c) codes.push_back(static_cast<uint16_t>(c < 128 ? c : 63));
      }
      // The line "code 128 0x20AC" changes entry 128 alone. The code was limited to 0 to 255
      // above, so the index fits the table.
      codes[static_cast<size_t>(code)] = static_cast<uint16_t>(character);
      continue;
    }
    if (key == "glyph") {
      if (fonts.empty() || !fonts.back().present) return Fail(l.number, "a glyph line follows its font line");
      int64_t character = 0;
      if (!Need(l, 2) || !Int(l, l.tokens[1].value, 0, 0xFFFF, &character)) return false;
      FontGlyphSpec g;
      g.character = static_cast<uint16_t>(character);
      for (size_t k = 2; k < l.tokens.size(); ++k) {
        const Token& t = l.tokens[k];
        int64_t v = 0;
        // Picks the glyph member that the key names, so the range check and the store are written
        // once for six fields. A null result leaves kerning or an unknown key.
        int16_t* field = t.key == "x"         ? &g.x
                         : t.key == "y"       ? &g.y
                         : t.key == "width"   ? &g.width
                         : t.key == "height"  ? &g.height
                         : t.key == "advance" ? &g.advance
                         : t.key == "offset"  ? &g.offset
                                              : nullptr;
        if (field != nullptr) {
          if (!Int(l, t.value, -32768, 32767, &v)) return false;
          *field = static_cast<int16_t>(v);
        } else if (t.key == "kerning") {
          for (const std::string& pair : Split(t.value, ',')) {
            const std::vector<std::string> parts = Split(pair, ':');
            int64_t other = 0, amount = 0;
            // A bad number inside a pair has already set a message of its own through Int; the
            // Fail below replaces it with one that shows the form of a pair. A list such as
            // 65:-1,86:-2 gives two pairs.
            if (parts.size() != 2 || !Int(l, parts[0], -32768, 32767, &other) ||
                !Int(l, parts[1], -32768, 32767, &amount)) {
              return Fail(l.number, "kerning pairs are <character>:<amount>");
            }
            g.kerning.emplace_back(static_cast<int16_t>(other), static_cast<int16_t>(amount));
          }
        } else {
          return Fail(l.number, "unknown glyph field \"" + (t.hasKey ? t.key : t.value) + "\"");
        }
      }
      fonts.back().glyphs.push_back(g);
      continue;
    }
    if (key != "font") return Fail(l.number, "FONT takes font, glyph, code and empty lines, not \"" + key + "\"");
    if (!Need(l, 2)) return false;
    FontSpec f;
    f.name = TextOf(l.tokens[1]);
    for (size_t k = 2; k < l.tokens.size(); ++k) {
      const Token& t = l.tokens[k];
      bool ok = true;
      int64_t v = 0;
      if (t.key == "face") {
        f.faceName = TextOf(t);
      } else if (t.key == "size") {
        ok = I32(l, t.value, &f.size);
      } else if (t.key == "bold" || t.key == "italic") {
        // The switches take just 0 or 1. When a value is refused v is still 0, but the record is
        // dropped with the rest of the chunk.
        ok = Int(l, t.value, 0, 1, &v);
        (t.key == "bold" ? f.bold : f.italic) = v != 0;
      } else if (t.key == "first") {
        ok = Int(l, t.value, 0, 0xFFFF, &v);
        f.first = static_cast<uint16_t>(v);
      } else if (t.key == "charset") {
        ok = Int(l, t.value, 0, 255, &v);
        f.charset = static_cast<uint8_t>(v);
      } else if (t.key == "antialias") {
        ok = I32(l, t.value, &f.antialias);
      } else if (t.key == "last") {
        ok = I32(l, t.value, &f.last);
      } else if (t.key == "region") {
        ok = I32(l, t.value, &f.region);
      } else if (t.key == "xscale") {
        ok = Float(l, t.value, &f.xScale);
      } else if (t.key == "yscale") {
        ok = Float(l, t.value, &f.yScale);
      } else {
        return Fail(l.number, "unknown font field \"" + (t.hasKey ? t.key : t.value) + "\"");
      }
      if (!ok) return false;
    }
    fonts.push_back(f);
  }
  // The fonts and the code table go to the writer together, once the last line is read, because a
  // code line may come after all the fonts.
  writer_->Fonts(fonts, codes);
  return true;
}

// Each entry has exactly one source, a file or hex digits, and the test on two words enforces
// that. Empty lines keep the positions of the entries after them.
bool Reader::AudioData(const std::vector<Line>& lines) {
  std::vector<AudioDataSpec> entries;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    AudioDataSpec e;
    if (key == "empty") {
      e.present = false;
      entries.push_back(e);
      continue;
    }
    if (key != "data" || l.tokens.size() != 2) return Fail(l.number, "AUDO takes \"data file=<path>\", \"data hex=<bytes>\" and empty lines");
    const Token& t = l.tokens[1];
    bool ok = false;
    if (t.key == "file") {
      ok = File(l, t.value, &e.data);
    } else if (t.key == "hex") {
      ok = Hex(l, t.value, &e.data);
    } else {
      return Fail(l.number, "unknown data field \"" + (t.hasKey ? t.key : t.value) + "\"");
    }
    if (!ok) return false;
    entries.push_back(e);
  }
  writer_->AudioData(entries);
  return true;
}

// The order of the lines gives the groups their positions. Each line must hold exactly one name,
// though that name may be the bare none for a missing text.
bool Reader::AudioGroups(const std::vector<Line>& lines) {
  std::vector<Text> names;
  for (const Line& l : lines) {
    if (l.tokens[0].value != "group" || l.tokens.size() != 2) return Fail(l.number, "AGRP takes \"group <name>\" lines");
    names.push_back(TextOf(l.tokens[1]));
  }
  writer_->AudioGroups(names);
  return true;
}

// Builds a chunk byte by byte, together with a list of places that must point to a text or to
// another place in the same chunk. Such a place takes up four zero bytes in the data, and its
// entry in references tells the writer what belongs there.
bool Reader::Raw(const std::string& tag, const std::vector<Line>& lines) {
  std::vector<uint8_t> data;
  std::vector<RawReference> references;
  std::map<std::string, size_t> labels;
  struct LabelUse {
    // An index into references and not a pointer, because the list grows while lines are read and
    // its elements may move.
    size_t reference;
    std::string label;
    int line;
  };
  std::vector<LabelUse> uses;
  auto u32 = [&data](uint32_t v) {
    // Writes the lowest byte first whatever the host's byte order, so 0x01020304 gives the bytes
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "hex") {
      for (size_t i = 1; i < l.tokens.size(); ++i) {
        if (!Hex(l, l.tokens[i].value, &data)) return false;
      }
    } else if (key == "file") {
      if (!Need(l, 2) || !File(l, l.tokens[1].value, &data)) return false;
    } else if (key == "word") {
      for (size_t i = 1; i < l.tokens.size(); ++i) {
        int64_t v = 0;
        if (!Int(l, l.tokens[i].value, INT32_MIN, UINT32_MAX, &v)) return false;
        u32(static_cast<uint32_t>(v));
      }
    } else if (key == "float") {
      for (size_t i = 1; i < l.tokens.size(); ++i) {
        char* end = nullptr;
        errno = 0;
        const float f = std::strtof(l.tokens[i].value.c_str(), &end);
        // Besides stray characters this refuses numbers that strtof reports as out of range
        // through errno, which is why errno is cleared before each conversion.
        if (l.tokens[i].value.empty() || *end != '\0' || errno != 0) {
          return Fail(l.number, "\"" + l.tokens[i].value + "\" is not a number");
        }
        uint32_t bits = 0;
        // Copies the bit pattern instead of converting the value: 1.0 has the pattern 0x3F800000
        // and goes out as 00 00 80 3F.
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
      }
    } else if (key == "text") {
      if (!Need(l, 2)) return false;
      for (size_t i = 1; i < l.tokens.size(); ++i) {
        RawReference r;
        // The offset must be taken before the four zero bytes are added, as it marks where they
        // begin.
        r.at = data.size();
        if (l.tokens[i].quoted || l.tokens[i].value != "none") r.text = l.tokens[i].value;
        // A bare none leaves the zero bytes without a reference, so the place stays 0, while a
        // quoted "none" is a text like any other.
        if (r.text.has_value()) references.push_back(r);
        u32(0);
      }
    } else if (key == "label") {
      if (!Need(l, 2)) return false;
      // A label takes up no bytes; it names the offset the data has reached so far. emplace does
      // not overwrite, so a second label of the same name is noticed here.
      if (!labels.emplace(l.tokens[1].value, data.size()).second) {
        return Fail(l.number, "label \"" + l.tokens[1].value + "\" is defined twice");
      }
    } else if (key == "at") {
      if (!Need(l, 2)) return false;
      for (size_t i = 1; i < l.tokens.size(); ++i) {
        RawReference r;
        r.at = data.size();
        // The label may be defined further down, so only its name and the index of the coming
        // reference are kept. The index is read before the push_back below, when the size is still
        // the position of the new element.
        uses.push_back(LabelUse{references.size(), l.tokens[i].value, l.number});
        references.push_back(r);
        u32(0);
      }
    } else {
      return Fail(l.number, "a raw chunk takes hex, file, word, float, text, label and at lines, not \"" + key + "\"");
    }
  }
  // Runs after all lines, when every label of the chunk is known. With "word 1", "at list", "label
  // list", the reference lies at offset 4 and its position becomes 8. A missing label is reported
  // with the line that used it.
  for (const LabelUse& use : uses) {
    const auto found = labels.find(use.label);
    if (found == labels.end()) return Fail(use.line, "no label \"" + use.label + "\" in this chunk");
    references[use.reference].position = found->second;
  }
  // The writer has the last word on the references. Its refusal cannot be tied to one line, so the
  // message names the chunk's first line, or 0 when there is none.
  if (!writer_->Raw(tag, data, references)) return Fail(lines.empty() ? 0 : lines.front().number, "a reference lies outside the chunk");
  return true;
}

// An object line opens an object and the event lines after it add to the latest one. Object and
// empty lines both take a position in the list.
bool Reader::Objects(const std::vector<Line>& lines) {
  std::vector<ObjectSpec> objects;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "event") {
      if (objects.empty()) return Fail(l.number, "an event line follows its object");
      if (!Need(l, 4)) return false;
      ObjectEventSpec e;
      if (!I32(l, l.tokens[1].value, &e.type) || !I32(l, l.tokens[2].value, &e.sub) ||
          !I32(l, l.tokens[3].value, &e.code)) {
        return false;
      }
      // Fifteen event types are allowed, 0 to 14. A negative type must be refused by its own test
      // because I32 accepts negative numbers.
      if (e.type < 0 || e.type >= 15) return Fail(l.number, "an event type lies in 0..14");
      objects.back().events.push_back(e);
      continue;
    }
    ObjectSpec o;
    if (key == "empty") {
      o.present = false;
      objects.push_back(o);
      continue;
    }
    if (key != "object") return Fail(l.number, "OBJT takes object, event and empty lines, not \"" + key + "\"");
    if (!Need(l, 2)) return false;
    o.name = TextOf(l.tokens[1]);
    for (size_t k = 2; k < l.tokens.size(); ++k) {
      const Token& t = l.tokens[k];
      bool ok = true;
      // The switches are bool in the record but numbers in the manifest, so they pass through this
      // variable; any value but 0 counts as true.
      int32_t flag = 0;
      if (t.key == "sprite") {
        ok = I32(l, t.value, &o.sprite);
      } else if (t.key == "visible") {
        ok = I32(l, t.value, &flag);
        o.visible = flag != 0;
      } else if (t.key == "solid") {
        ok = I32(l, t.value, &flag);
        o.solid = flag != 0;
      } else if (t.key == "depth") {
        ok = I32(l, t.value, &o.depth);
      } else if (t.key == "persistent") {
        ok = I32(l, t.value, &flag);
        o.persistent = flag != 0;
      } else if (t.key == "parent") {
        ok = I32(l, t.value, &o.parent);
      } else if (t.key == "mask") {
        ok = I32(l, t.value, &o.mask);
      } else if (t.key == "physics" || t.key == "sensor" || t.key == "awake" || t.key == "kinematic") {
        ok = I32(l, t.value, &flag);
        (t.key == "physics" ? o.physics : t.key == "sensor" ? o.sensor : t.key == "awake" ? o.awake : o.kinematic) =
            flag != 0;
      } else if (t.key == "shape") {
        ok = I32(l, t.value, &o.shape);
      } else if (t.key == "group") {
        ok = I32(l, t.value, &o.group);
      } else if (t.key == "density") {
        ok = Float(l, t.value, &o.density);
      } else if (t.key == "restitution") {
        ok = Float(l, t.value, &o.restitution);
      } else if (t.key == "linear_damping") {
        ok = Float(l, t.value, &o.linearDamping);
      } else if (t.key == "angular_damping") {
        ok = Float(l, t.value, &o.angularDamping);
      } else if (t.key == "friction") {
        ok = Float(l, t.value, &o.friction);
      } else if (t.key == "points") {
        // A shape is a list of x:y pairs: points=0:0,16:0,16:16 gives three corners in that order.
        // A pair with fewer or more than two parts is refused before its numbers are read.
        for (const std::string& point : Split(t.value, ',')) {
          const std::vector<std::string> xy = Split(point, ':');
          if (xy.size() != 2) return Fail(l.number, "a shape point is x:y, not \"" + point + "\"");
          std::pair<float, float> p;
          if (!Float(l, xy[0], &p.first) || !Float(l, xy[1], &p.second)) return false;
          o.points.push_back(p);
        }
      } else {
        return Fail(l.number, "unknown object field \"" + (t.hasKey ? t.key : t.value) + "\"");
      }
      if (!ok) return false;
    }
    objects.push_back(o);
  }
  writer_->Objects(objects);
  return true;
}

// Each sprite takes one line and each empty line holds a position. The plain number fields are
// found through a table, while the frame list is read apart because it can hold several values.
bool Reader::Sprites(const std::vector<Line>& lines) {
  std::vector<SpriteSpec> sprites;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    SpriteSpec s;
    if (key == "empty") {
      s.present = false;
      sprites.push_back(s);
      continue;
    }
    if (key != "sprite") return Fail(l.number, "SPRT takes sprite and empty lines, not \"" + key + "\"");
    if (!Need(l, 2)) return false;
    s.name = TextOf(l.tokens[1]);
    bool bboxGiven = false;
    for (size_t k = 2; k < l.tokens.size(); ++k) {
      const Token& t = l.tokens[k];
      // Maps a word to the record member it fills, so a new 32-bit field needs just one more row.
      // The table is static and built once, which works because it names members and not addresses
      // within one sprite.
      static const std::map<std::string, int32_t SpriteSpec::*> kWords = {
          {"width", &SpriteSpec::width},       {"height", &SpriteSpec::height},
          {"left", &SpriteSpec::bboxLeft},     {"right", &SpriteSpec::bboxRight},
          {"bottom", &SpriteSpec::bboxBottom}, {"top", &SpriteSpec::bboxTop},
          {"transparent", &SpriteSpec::transparent}, {"smooth", &SpriteSpec::smooth},
          {"preload", &SpriteSpec::preload},   {"bbox_mode", &SpriteSpec::bboxMode},
          {"origin_x", &SpriteSpec::xOrigin},  {"origin_y", &SpriteSpec::yOrigin}};
      const auto word = kWords.find(t.key);
      if (word != kWords.end()) {
        if (!I32(l, t.value, &(s.*(word->second)))) return false;
        // One side is enough to count as a box of its own. The other sides then keep what the line
        // or the record's initial values give them and are not worked out from the image.
        bboxGiven = bboxGiven || t.key == "left" || t.key == "right" || t.key == "bottom" || t.key == "top";
      } else if (t.key == "frames") {
        for (const std::string& region : Split(t.value, ',')) {
          int32_t r = 0;
          if (!I32(l, region, &r)) return false;
          s.frames.push_back(r);
        }
      } else {
        return Fail(l.number, "unknown sprite field \"" + (t.hasKey ? t.key : t.value) + "\"");
      }
    }
    // Without a box of its own the sprite's box is its whole image.
    if (!bboxGiven) {
      s.bboxLeft = 0;
      s.bboxTop = 0;
      // The box includes its last column and row, hence the - 1: a 16 x 8 image gets right 15 and
      // bottom 7. This waits until all words are read, because width and height may stand anywhere
      // on the line.
      s.bboxRight = s.width - 1;
      s.bboxBottom = s.height - 1;
    }
    sprites.push_back(s);
  }
  writer_->Sprites(sprites);
  return true;
}

bool Reader::Shaders(const std::vector<Line>& lines) {
  // The eight source texts by their keys, in the record's order.
  static const char* const kTextKeys[8] = {"es_vertex", "es_fragment", "glsl_vertex", "glsl_fragment",
                                           "hlsl_vertex", "hlsl_fragment", "text7", "text8"};
  std::vector<ShaderSpec> shaders;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    ShaderSpec s;
    if (key == "empty") {
      s.present = false;
      shaders.push_back(s);
      continue;
    }
    if (key != "shader") return Fail(l.number, "SHDR takes shader and empty lines, not \"" + key + "\"");
    if (!Need(l, 2)) return false;
    s.name = TextOf(l.tokens[1]);
    for (size_t k = 2; k < l.tokens.size(); ++k) {
      const Token& t = l.tokens[k];
      bool ok = true;
      // The index of the source text that the key names, or -1 when the key is one of the other
      // fields.
      int text = -1;
      for (int i = 0; i < 8; ++i) {
        if (t.key == kTextKeys[i]) text = i;
      }
      if (text >= 0) {
        std::vector<uint8_t> bytes;
        // The value of a text key is the name of a file, not the source itself. The file's bytes
        // become the text unchanged, with no escapes or line ends converted.
        ok = File(l, t.value, &bytes);
        s.texts[text] = std::string(bytes.begin(), bytes.end());
      } else if (t.key == "type") {
        ok = U32(l, t.value, &s.type);
      } else if (t.key == "attributes") {
        // Removes what the record held before, so attributes= replaces the list, even when the
        // word is given twice on a line, and does not add to it.
        s.attributes.clear();
        for (const std::string& a : Split(t.value, ',')) s.attributes.push_back(a);
      } else if (t.key == "extension") {
        ok = I32(l, t.value, &s.extensionVersion);
      } else {
        return Fail(l.number, "unknown shader field \"" + (t.hasKey ? t.key : t.value) + "\"");
      }
      if (!ok) return false;
    }
    shaders.push_back(s);
  }
  writer_->Shaders(shaders);
  return true;
}

bool Reader::Extensions(const std::vector<Line>& lines) {
  // Without lines the chunk is empty, as games without extensions carry it.
  if (lines.empty()) {
    // This call leaves the chunk without data. An empty package list goes another way, through
    // writer_->Extensions, so the two must not be merged without knowing what that writes.
    writer_->Raw("EXTN", {});
    return true;
  }
  // The lines nest by order: a file line belongs to the latest package and a function line to the
  // latest file of that package. A new package starts with no files, so its first function needs a
  // file line before it.
  std::vector<ExtensionPackageSpec> packages;
  for (const Line& l : lines) {
    const std::string& key = l.tokens[0].value;
    if (key == "empty" && l.tokens.size() == 1) {
      ExtensionPackageSpec p;
      p.present = false;
      packages.push_back(p);
      continue;
    }
    if (key != "package" && key != "file" && key != "function") {
      return Fail(l.number, "EXTN takes package, file, function and empty lines, not \"" + key + "\"");
    }
    if (!Need(l, 2)) return false;
    if (key == "package") {
      ExtensionPackageSpec p;
      p.name = TextOf(l.tokens[1]);
      for (size_t k = 2; k < l.tokens.size(); ++k) {
        const Token& t = l.tokens[k];
        if (t.key == "second") {
          p.secondText = TextOf(t);
        } else if (t.key == "third") {
          p.thirdText = TextOf(t);
        } else {
          return Fail(l.number, "unknown package field \"" + (t.hasKey ? t.key : t.value) + "\"");
        }
      }
      packages.push_back(p);
      continue;
    }
    // Must come before the reference to the package's files is taken, because back() is undefined
    // on an empty list.
    if (packages.empty() || !packages.back().present) return Fail(l.number, "a " + key + " line follows its package");
    // A reference, so that push_back changes the stored package. It stays valid for this line,
    // since packages only grows in the branches that have already left.
    std::vector<ExtensionFileSpec>& files = packages.back().files;
    if (key == "file") {
      ExtensionFileSpec f;
      f.fileName = TextOf(l.tokens[1]);
      for (size_t k = 2; k < l.tokens.size(); ++k) {
        const Token& t = l.tokens[k];
        bool ok = true;
        if (t.key == "init") {
          f.initFunction = TextOf(t);
        } else if (t.key == "final") {
          f.finalFunction = TextOf(t);
        } else if (t.key == "kind") {
          ok = I32(l, t.value, &f.kind);
        } else {
          return Fail(l.number, "unknown file field \"" + (t.hasKey ? t.key : t.value) + "\"");
        }
        if (!ok) return false;
      }
      files.push_back(f);
      continue;
    }
    if (files.empty()) return Fail(l.number, "a function line follows its file");
    ExtensionFunctionSpec fn;
    fn.name = TextOf(l.tokens[1]);
    // Set before the words are read, so that the external name equals the function's name unless
    // external= replaces it.
    fn.externalName = fn.name;
    for (size_t k = 2; k < l.tokens.size(); ++k) {
      const Token& t = l.tokens[k];
      bool ok = true;
      if (t.key == "id") {
        ok = I32(l, t.value, &fn.id);
      } else if (t.key == "call") {
        ok = I32(l, t.value, &fn.callKind);
      } else if (t.key == "result") {
        ok = I32(l, t.value, &fn.resultKind);
      } else if (t.key == "external") {
        fn.externalName = TextOf(t);
      } else if (t.key == "args") {
        for (const std::string& part : Split(t.value, ',')) {
          int32_t kind = 0;
          if (!I32(l, part, &kind)) return false;
          fn.argKinds.push_back(kind);
        }
      } else if (t.key == "count") {
        int32_t count = 0;
        ok = I32(l, t.value, &count);
        // The count is separate from the args= list; giving one does not fill or check the other
        // here.
        fn.argCount = count;
      } else {
        return Fail(l.number, "unknown function field \"" + (t.hasKey ? t.key : t.value) + "\"");
      }
      if (!ok) return false;
    }
    files.back().functions.push_back(fn);
  }
  writer_->Extensions(packages);
  return true;
}

// Leaves the content of the chunk to a function of the caller, which gets the tag and the writer
// and makes the writer calls itself. Its reason for a failure is reported with the line that opens
// the chunk, as there are no inner lines to point to.
bool Reader::Supplied(const std::string& tag, const std::vector<Line>& lines, int startLine) {
  if (!lines.empty()) return Fail(lines[0].number, "a supplied chunk takes no lines");
  // Covers both ways of having no supplier: a null pointer, and a pointer to a function object
  // that holds nothing. Calling an empty std::function would throw.
  if (supplier_ == nullptr || !*supplier_) return Fail(startLine, "chunk " + tag + " is supplied by a tool: build it with that tool");
  std::string reason;
  if (!(*supplier_)(tag, writer_, &reason)) return Fail(startLine, "chunk " + tag + ": " + reason);
  return true;
}

// Chooses the parser by tag. The word raw takes precedence, so a chunk with a parser of its own
// can still be given as bytes, and a tag without a parser is read as raw even without that word.
bool Reader::Block(const std::string& tag, bool raw, const std::vector<Line>& lines, int startLine) {
  if (tag.size() != 4) return Fail(startLine, "a chunk tag is four characters");
  if (raw) return Raw(tag, lines);
  if (tag == "OBJT") return Objects(lines);
  if (tag == "SPRT") return Sprites(lines);
  if (tag == "SHDR") return Shaders(lines);
  if (tag == "EXTN") return Extensions(lines);
  if (tag == "GEN8" || tag == "GEN7" || tag == "GENL") return Header(tag, lines);
  if (tag == "OPTN") return Options(lines);
  if (tag == "LANG") return Languages(lines);
  if (tag == "SCPT") return Scripts(lines);
  if (tag == "GLOB") return GlobalInit(lines);
  if (tag == "CODE") return Code(lines);
  if (tag == "VARI") return Variables(lines);
  if (tag == "FUNC") return Functions(lines);
  if (tag == "TPAG") return TexturePages(lines);
  if (tag == "TXTR") return Textures(lines);
  if (tag == "ROOM") return Rooms(lines);
  if (tag == "SOND") return Sounds(lines);
  if (tag == "FONT") return Fonts(lines);
  if (tag == "AUDO") return AudioData(lines);
  if (tag == "AGRP") return AudioGroups(lines);
  if (tag == "STRG") {
    // The lines are refused instead of ignored, so that a text written here by mistake does not
    // vanish silently.
    if (!lines.empty()) return Fail(lines[0].number, "STRG takes no lines: the writer fills it");
    writer_->Strings();
    return true;
  }
  return Raw(tag, lines);
}

// Works in two states: outside a chunk only a chunk line is accepted, and inside one the lines are
// gathered until end. Parsing waits for that end line, so a bad word is reported only then, while
// a mistake in quotes or escapes stops the reading at once.
bool Reader::Read(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  bool inChunk = false;
  std::string tag;
  bool rawChunk = false;
  bool supplied = false;
  int start = 0;
  std::vector<Line> lines;
  while (std::getline(in, raw)) {
    ++number;
    Line line{number, {}};
    if (!Tokenize(raw, number, &line.tokens)) {
      *error = error_;
      return false;
    }
    // Blank lines and lines with just a comment are skipped here, but they were counted above, so
    // the numbers in messages match the text file.
    if (line.tokens.empty()) continue;
    const std::string& word = line.tokens[0].value;
    if (!inChunk) {
      if (word != "chunk" || line.tokens.size() < 2 || line.tokens.size() > 3 ||
          (line.tokens.size() == 3 && line.tokens[2].value != "raw" && line.tokens[2].value != "supplied")) {
        Fail(number, "expected \"chunk <TAG> [raw|supplied]\"");
        *error = error_;
        return false;
      }
      inChunk = true;
      tag = line.tokens[1].value;
      rawChunk = line.tokens.size() == 3 && line.tokens[2].value == "raw";
      supplied = line.tokens.size() == 3 && line.tokens[2].value == "supplied";
      // Kept for errors that concern the chunk as a whole, such as a tag of the wrong length or a
      // missing end.
      start = number;
      lines.clear();
      continue;
    }
    // Only a line with end as its single word closes the chunk. With more words after it the line
    // is content, and the chunk's parser judges it.
    if (word == "end" && line.tokens.size() == 1) {
      if (!(supplied ? Supplied(tag, lines, start) : Block(tag, rawChunk, lines, start))) {
        *error = error_;
        return false;
      }
      inChunk = false;
      continue;
    }
    lines.push_back(line);
  }
  // The text ran out inside a chunk. What was gathered is not parsed, and the message names the
  // line that opened the chunk, since the place of the missing end is unknown.
  if (inChunk) {
    Fail(start, "chunk " + tag + " has no end");
    *error = error_;
    return false;
  }
  return true;
}

}  // namespace

bool Manifest_ReadText(const std::string& text, const std::string& folder, ArchiveWriter* writer,
                       std::string* error, const ChunkSupplier* supplier) {
  // The name serves only to label error messages, as the text is already in memory. The folder
  // still matters, because file words in the text are opened relative to it.
  Reader reader("archive.txt", folder, writer, supplier);
  return reader.Read(text, error);
}

bool Manifest_Read(const std::string& folder, ArchiveWriter* writer, std::string* error,
                   const ChunkSupplier* supplier) {
  const std::string path = folder + "/archive.txt";
  // Opened in binary mode, so line ends arrive unchanged; Tokenize treats a carriage return as a
  // blank.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Passes the full path as the label, so messages name the file that was read, and the same
  // folder for the files the manifest refers to.
  Reader reader(path, folder, writer, supplier);
  return reader.Read(text.str(), error);
}

}  // namespace lumarc
