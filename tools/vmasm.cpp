/*
 * Turns assembly text into units of 32-bit instruction words, and the resulting Program into
 * archive chunks and a debug image. Assemble works line by line, pushing words at once and queuing
 * label and call operands, which Finish patches after the last line because their targets may come
 * later. Labels are kept per unit, at the same index as the unit itself. SpecsOf then numbers the
 * variables and gathers each name's reference sites for WriteChunks and WriteChunk, while
 * ResolveFunctions instead writes function indices straight into a unit's words.
 */
#include "tools/vmasm.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace vmasm {

namespace {

struct Opcode {
  const char* name;
  uint8_t byte;
};
constexpr Opcode kOpcodes[] = {
    {"popv", 5},    {"conv", 7},  {"mul", 8},    {"div", 9},       {"rem", 10},      {"mod", 11},
    {"add", 12},    {"sub", 13},  {"and", 14},   {"or", 15},       {"xor", 16},      {"neg", 17},
    {"not", 18},    {"shl", 19},  {"shr", 20},   {"set", 21},      {"pop", 69},      {"pushv", 128},
    {"pushi", 132}, {"push.i", 132}, {"dup", 134}, {"ret", 156},  {"exit", 157},    {"popz", 158},    {"b", 182},
    {"bt", 183},    {"bf", 184},  {"pushenv", 186}, {"popenv", 187}, {"push", 192}, {"push.l", 193},
    {"push.g", 194}, {"push.b", 195}, {"call", 217}, {"break", 255},
};

int32_t TypeOfSuffix(const std::string& s) {
  static const std::map<std::string, int32_t> kTypes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4},
                                                        {"v", 5}, {"s", 6}, {"ds", 7}, {"~", 8}, {"u", 9},
                                                        {"e", 15}};
  const auto it = kTypes.find(s);
  return it == kTypes.end() ? -1 : it->second;
}

// Takes a name or a number in C notation, so 0x10 and 16 are the same instance. ok is written only
// for a number, so the caller must set it true beforehand.
int32_t InstanceOf(const std::string& s, bool* ok) {
  static const std::map<std::string, int32_t> kNames = {{"self", -1},    {"other", -2},  {"all", -3},
                                                        {"noone", -4},   {"global", -5}, {"builtin", -6},
                                                        {"local", -7},   {"stacktop", -9}, {"arg", -13}};
  const auto it = kNames.find(s);
  if (it != kNames.end()) return it->second;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  *ok = end != nullptr && *end == 0 && !s.empty();
  return static_cast<int32_t>(v);
}

// Splits at white space and drops what follows a semicolon. A quoted text stays one token with its
// quotes, and a semicolon or space inside it is kept.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ';') break;
    if (std::isspace(static_cast<unsigned char>(line[i])) != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    if (line[i] == '"') {
      j = line.find('"', i + 1);
      if (j == std::string::npos) j = line.size() - 1;
      ++j;
    } else {
      while (j < line.size() && std::isspace(static_cast<unsigned char>(line[j])) == 0 && line[j] != ';') ++j;
    }
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// A word to be patched once all labels are known. The unit is kept as an index, since adding a
// unit can move the others in memory; line is kept for the error text.
struct Pending {
  size_t unit;
  size_t word;       // index of the branch word
  std::string label;
  int line;
};

struct Assembler {
  Program* program = nullptr;
  std::string* error = nullptr;
  int line = 0;
  std::vector<std::map<std::string, uint32_t>> labels;
  std::vector<Pending> branches;
  std::vector<Pending> labelWords;
  std::vector<std::pair<size_t, Reference>> calls;  // call.i by name: a script or a builtin

  bool Fail(const std::string& what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  Unit* Current() { return program->units.empty() ? nullptr : &program->units.back(); }
  // Byte offset of the next word to be added in the current unit: after 3 words it is 12. There
  // must be a current unit.
  uint32_t Here() { return static_cast<uint32_t>(Current()->words.size() * 4); }

  // "text" with the escapes \n, \t, \\ and \xHH (a quote is \x22).
  static bool Literal(const std::string& token, std::string* out) {
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
    out->clear();
    for (size_t i = 1; i + 1 < token.size(); ++i) {
      const char c = token[i];
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (++i + 1 >= token.size()) return false;
      const char e = token[i];
      if (e == 'n') {
        out->push_back('\n');
      } else if (e == 't') {
        out->push_back('\t');
      } else if (e == '\\') {
        out->push_back('\\');
      } else if (e == 'x' && i + 3 < token.size() && std::isxdigit(static_cast<unsigned char>(token[i + 1])) != 0 &&
                 std::isxdigit(static_cast<unsigned char>(token[i + 2])) != 0) {
        // Two hex digits make one byte: \x41 gives A. i stands on the x, so 2 here and 1 in the
        // loop pass both digits.
        out->push_back(static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        return false;
      }
    }
    return true;
  }

  // Base 0 takes decimal, 0x hex and octal with a leading zero, so 010 is 8. The whole token must
  // be used up, so 12a fails.
  bool Number(const std::string& s, int64_t* v) {
    char* end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 0);
    return end != nullptr && *end == 0 && !s.empty();
  }

  bool Directive(const std::vector<std::string>& t) {
    if (t[0] == ".code") {
      if (t.size() < 2) return Fail(".code needs a name");
      Unit u;
      u.name = t[1];
      for (size_t i = 2; i < t.size(); ++i) {
        const size_t eq = t[i].find('=');
        int64_t v = 0;
        if (eq == std::string::npos || !Number(t[i].substr(eq + 1), &v)) return Fail("bad option " + t[i]);
        const std::string key = t[i].substr(0, eq);
        if (key == "locals") {
          u.locals = static_cast<uint16_t>(v);
        } else if (key == "args") {
          // The argument count takes the low 13 bits and the flags the top three, each leaving the
          // other's bits alone so that the options may come in either order: args=2 flags=1 gives
          // 0x2002.
          u.arguments = static_cast<uint16_t>((u.arguments & 0xE000) | (v & 0x1FFF));
        } else if (key == "flags") {
          u.arguments = static_cast<uint16_t>((u.arguments & 0x1FFF) | ((v & 7) << 13));
        } else {
          return Fail("unknown option " + key);
        }
      }
      program->units.push_back(u);
      labels.emplace_back();
      return true;
    }
    // Handled before the check for a unit, so .script may stand ahead of the first .code; its code
    // entry is looked up by name in SpecsOf.
    if (t[0] == ".script") {
      if (t.size() != 3) return Fail(".script needs a name and a code entry");
      program->scripts.emplace_back(t[1], t[2]);
      return true;
    }
    if (Current() == nullptr) return Fail("no .code before " + t[0]);
    if (t[0] == ".line") {
      std::string text;
      if (t.size() != 2 || !Literal(t[1], &text) || text.find('\n') != std::string::npos) {
        return Fail(".line needs one quoted line of text");
      }
      Unit* u = Current();
      // Positions count characters (code points), not bytes.
      uint32_t at = 0;
      // Bytes of the form 10xxxxxx continue a character and add nothing: é and its newline are 3
      // bytes in UTF-8 but move the position by 2.
      for (const char c : u->source) at += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
      // The position is taken before the text is appended, so the pair joins the next
      // instruction's byte offset to the start of this line's text.
      u->lines.emplace_back(Here(), at);
      u->source += text + "\n";
      return true;
    }
    if (t[0] == ".word") {
      int64_t v = 0;
      if (t.size() != 2 || !Number(t[1], &v)) return Fail(".word needs a number");
      Current()->words.push_back(static_cast<uint32_t>(v));
      return true;
    }
    return Fail("unknown directive " + t[0]);
  }

  // "inst.name" into the variable operand (immediate instance, no array index).
  bool Variable(const std::string& ref, uint32_t* word, int32_t defaultKind) {
    const size_t dot = ref.find('.');
    std::string inst = dot == std::string::npos ? "" : ref.substr(0, dot);
    const std::string name = dot == std::string::npos ? ref : ref.substr(dot + 1);
    bool ok = true;
    const int32_t code = inst.empty() ? defaultKind : InstanceOf(inst, &ok);
    if (!ok) return Fail("unknown instance " + inst);
    *word = (*word & 0xFFFF0000u) | (static_cast<uint32_t>(code) & 0xFFFF);
    int64_t id = 0;
    if (!name.empty() && name[0] == '#') {
      // An id given outright (argument numbers, slots of a test): no VARI reference.
      if (!Number(name.substr(1), &id)) return Fail("bad variable id " + name);
    } else {
      // Recorded before the word is pushed, so Here() is the instruction's own offset. Local and
      // global keep their kind; any other instance, an object number or builtin included, is filed
      // as -1.
      Current()->variables.push_back(Reference{name, Here(), code == -7 ? -7 : code == -5 ? -5 : -1});
    }
    // The added bit marks a word with an operand and makes the short forms equal to the long ones:
    // pushv 128 becomes 192 (push), and popv 5 becomes 69 (pop).
    Current()->words.push_back(*word | 0x40000000u);
    // Immediate instance, no index; the id comes from VARI unless given.
    Current()->words.push_back(0xA0000000u | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
    return true;
  }

  // Splits the mnemonic into opcode and types, packs them into word, then picks the operand's form
  // from the opcode byte and first type. Each branch finishes its own instruction; what none of
  // them takes gets the plain form at the end.
  bool Instruction(const std::vector<std::string>& t) {
    if (Current() == nullptr) return Fail("no .code before " + t[0]);
    std::string mnemonic = t[0];
    std::vector<std::string> suffix;
    // The longest opcode name the mnemonic begins with, then its type suffixes.
    const Opcode* op = nullptr;
    for (const Opcode& o : kOpcodes) {
      const size_t n = std::strlen(o.name);
      // A dotted name ("push.l", the local push) needs its own type after it ("push.l.v"): bare,
      // it is "push" of that type, as the listing prints them.
      const bool dotted = std::strchr(o.name, '.') != nullptr;
      if (mnemonic.compare(0, n, o.name) == 0 && (dotted ? mnemonic.size() > n + 1 && mnemonic[n] == '.'
                                                         : mnemonic.size() == n || mnemonic[n] == '.') &&
          (op == nullptr || std::strlen(op->name) < n)) {
        op = &o;
      }
    }
    if (op == nullptr) return Fail("unknown mnemonic " + mnemonic);
    std::string rest = mnemonic.substr(std::strlen(op->name));
    while (!rest.empty()) {
      const size_t next = rest.find('.', 1);
      suffix.push_back(rest.substr(1, next == std::string::npos ? std::string::npos : next - 1));
      rest = next == std::string::npos ? "" : rest.substr(next);
    }
    int32_t t1 = 0;
    int32_t t2 = 0;
    bool breakForm = false;
    if (!suffix.empty()) {
      if (suffix[0] == "break" && op->byte == 187) {
        breakForm = true;
      } else if ((t1 = TypeOfSuffix(suffix[0])) < 0) {
        return Fail("unknown type " + suffix[0]);
      }
    }
    if (suffix.size() > 1 && (t2 = TypeOfSuffix(suffix[1])) < 0) return Fail("unknown type " + suffix[1]);
    // Opcode in bits 24 to 31, second type in 20 to 23, first in 16 to 19: conv.i.v is 7, 2 and 5
    // and gives 0x07520000. A missing type counts as 0.
    uint32_t word = static_cast<uint32_t>(op->byte) << 24 | static_cast<uint32_t>(t2) << 20 |
                    static_cast<uint32_t>(t1) << 16;
    // popenv.break carries 0xF0 in place of its types and takes no label, so it gives 0xBBF00000
    // and goes on to the plain form at the end.
    if (breakForm) word = (word & 0xFF00FFFFu) | 0x00F00000u;
    const std::string arg = t.size() > 1 ? t[1] : "";
    const uint8_t b = op->byte;
    Unit* u = Current();
    // Puts a number into the low 16 bits and keeps the upper half; -1 becomes 0xFFFF.
    auto immediate = [&](const std::string& s) -> bool {
      int64_t v = 0;
      if (!Number(s, &v)) return Fail("bad number " + s);
      word = (word & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFF);
      return true;
    };
    if (b == 182 || b == 183 || b == 184 || b == 186 || (b == 187 && !breakForm)) {
      if (arg.empty()) return Fail("branch without a label");
      // Finish overwrites the low 23 bits with the branch distance, which wipes out the first
      // type, so this fact is moved to bit 23, which Finish keeps.
      if (b == 186 && t1 == 5) word = (word & 0xFF00FFFFu) | 0x00800000u;  // with over a script object
      branches.push_back({program->units.size() - 1, u->words.size(), arg, line});
      u->words.push_back(word);
      return true;
    }
    // These opcodes imply their instance, used when the operand has no prefix: push.l means local,
    // push.g global and push.b builtin.
    if (b == 193 || b == 194 || b == 195) {
      return Variable(arg, &word, b == 193 ? -7 : b == 194 ? -5 : -6);
    }
    if ((b == 192 || b == 128) && t1 == 5) return Variable(arg, &word, -1);
    if ((b == 69 || b == 5) && (t1 == 5 || t1 == 2)) return Variable(arg, &word, -1);
    if (b == 217 || b == 153) {
      if (t1 == 5) {
        if (!arg.empty() && !immediate(arg)) return false;
        // The opcode byte carries the operand bit: the word is followed by its (unused) operand.
        u->words.push_back(word);
        if ((word & 0x40000000u) != 0) u->words.push_back(0);
        return true;
      }
      if (t.size() < 2) return Fail("call.i needs a function");
      if (t.size() > 2 && !immediate(t[2])) return false;
      int64_t id = 0;
      // The operand word follows the call word and holds 0 for a name until it is resolved, in
      // Finish for a script or later for a function.
      u->words.push_back(word | 0x40000000u);
      if (arg[0] == '#') {
        if (!Number(arg.substr(1), &id)) return Fail("bad id " + arg);
      } else {
        // The call word is already in, so Here() is 4 past it; the reference must name that word,
        // because the code that patches it writes at offset / 4 + 1.
        calls.push_back({program->units.size() - 1, Reference{arg, Here() - 4, -1}});
      }
      u->words.push_back(static_cast<uint32_t>(id));
      return true;
    }
    if (b == 192 && t1 != 5) {
      if (t1 == 15) return immediate(arg) && (u->words.push_back(word), true);
      if (arg.empty()) return Fail("push without its operand");
      u->words.push_back(word | 0x40000000u);
      int64_t v = 0;
      switch (t1) {
        case 0: {
          const double d = std::strtod(arg.c_str(), nullptr);
          uint64_t bits;
          std::memcpy(&bits, &d, 8);
          // Low half first: 1.0 gives 0x00000000 and then 0x3FF00000.
          u->words.push_back(static_cast<uint32_t>(bits));
          u->words.push_back(static_cast<uint32_t>(bits >> 32));
          return true;
        }
        case 1: {
          const float f = std::strtof(arg.c_str(), nullptr);
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          u->words.push_back(bits);
          return true;
        }
        case 3:
          if (!Number(arg, &v)) return Fail("bad number " + arg);
          u->words.push_back(static_cast<uint32_t>(v));
          u->words.push_back(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
          return true;
        case 4:
          u->words.push_back(arg == "true" ? 1u : arg == "false" ? 0u : static_cast<uint32_t>(std::atoi(arg.c_str())));
          return true;
        case 6:
        case 7:
          if (arg[0] == '"') {  // a text the archive's string table receives
            std::string text;
            if (!Literal(arg, &text)) return Fail("bad text " + arg);
            // The place is a word index here, not a byte offset as in a Reference, and it is taken
            // before the placeholder is pushed.
            u->texts.emplace_back(static_cast<uint32_t>(u->words.size()), text);
            u->words.push_back(0);
            return true;
          }
          if (arg[0] != '#' || !Number(arg.substr(1), &v)) return Fail("a string is given by its table index #N or as \"text\"");
          u->words.push_back(static_cast<uint32_t>(v));
          return true;
        default:
          if (arg[0] == '@') {  // a label's byte offset (catch and finally targets)
            labelWords.push_back({program->units.size() - 1, u->words.size(), arg.substr(1), line});
            u->words.push_back(0);
            return true;
          }
          if (!Number(arg, &v)) return Fail("bad number " + arg);
          u->words.push_back(static_cast<uint32_t>(v));
          return true;
      }
    }
    if (b == 21) {  // set: the comparison kind in bits 8-15
      int64_t kind = 0;
      if (!Number(arg, &kind)) return Fail("set needs a comparison kind");
      u->words.push_back(word | (static_cast<uint32_t>(kind) & 0xFF) << 8);
      return true;
    }
    // Everything else: an optional immediate (argument counts, shuffles, pushi), and for the
    // arithmetic a mode as mode=N.
    for (size_t i = 1; i < t.size(); ++i) {
      if (t[i].rfind("mode=", 0) == 0) {
        int64_t mode = 0;
        if (!Number(t[i].substr(5), &mode)) return Fail("bad mode " + t[i]);
        word |= (static_cast<uint32_t>(mode) & 0xF) << 8;
      } else if (!immediate(t[i])) {
        return false;
      }
    }
    u->words.push_back(word);
    return true;
  }

  // Patches what could not be known line by line. It must run after the last line, since labels,
  // and scripts named by a call, may be defined after their use.
  bool Finish() {
    for (const Pending& p : branches) {
      const auto& map = labels[p.unit];
      const auto it = map.find(p.label);
      if (it == map.end()) {
        line = p.line;
        return Fail("unknown label " + p.label);
      }
      // Counted in words from the branch word itself. From word 4 (byte 16) a label at byte 40 is
      // 6 ahead, and one at byte 8 is -2, stored as 0x7FFFFE.
      const int64_t offset = (static_cast<int64_t>(it->second) - static_cast<int64_t>(p.word * 4)) / 4;
      uint32_t& w = program->units[p.unit].words[p.word];
      w = (w & 0xFF800000u) | (static_cast<uint32_t>(offset) & 0x7FFFFFu);
    }
    for (const Pending& p : labelWords) {
      const auto it = labels[p.unit].find(p.label);
      if (it == labels[p.unit].end()) {
        line = p.line;
        return Fail("unknown label " + p.label);
      }
      program->units[p.unit].words[p.word] = it->second;
    }
    for (auto& [unit, ref] : calls) {
      Unit& u = program->units[unit];
      // A script wins over a function of the same name. Script 3 is written as 100003; anything
      // else is left as a function reference, to be bound by name later.
      const int32_t script = program->ScriptIndex(ref.name);
      if (script >= 0) {
        u.words[ref.offset / 4 + 1] = static_cast<uint32_t>(100000 + script);
      } else {
        u.functions.push_back(ref);
      }
    }
    return true;
  }
};

}  // namespace

int32_t Program::UnitIndex(const std::string& name) const {
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t Program::ScriptIndex(const std::string& name) const {
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (scripts[i].first == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Clears out first; on failure it keeps whatever was assembled up to that point.
bool Assemble(const std::string& text, Program* out, std::string* error) {
  *out = Program{};
  Assembler a;
  a.program = out;
  a.error = error;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    ++a.line;
    std::vector<std::string> t = Tokens(raw);
    if (t.empty()) continue;
    if (t[0].back() == ':' && t[0].size() > 1) {
      if (a.Current() == nullptr) return a.Fail("label outside a .code");
      // The offset is taken before an instruction on the same line is added, so the label names
      // that instruction. The same label given again in a unit takes the later offset.
      a.labels.back()[t[0].substr(0, t[0].size() - 1)] = a.Here();
      t.erase(t.begin());
      if (t.empty()) continue;
    }
    if (!(t[0][0] == '.' ? a.Directive(t) : a.Instruction(t))) return false;
  }
  return a.Finish();
}

namespace {

struct ChunkSpecs {
  std::vector<lumarc::CodeEntrySpec> code;
  std::vector<lumarc::CodeTextIndex> texts;
  lumarc::VariablesSpec vars;
  lumarc::FunctionsSpec funcs;
  std::vector<lumarc::ScriptSpec> scripts;
};

// Variables are keyed by kind and name, so self x and global x are two variables, and every use
// adds a site to its entry. Numbers go out in order of first use, but the maps list the entries
// sorted by key.
ChunkSpecs SpecsOf(const Program& program) {
  ChunkSpecs out;
  std::vector<lumarc::CodeEntrySpec>& code = out.code;
  std::map<std::pair<int32_t, std::string>, lumarc::VariableSpec> variables;
  std::map<std::string, lumarc::FunctionSpec> functions;
  int32_t counts[3] = {0, 0, 0};  // global, instance, local slots handed out
  for (const Unit& u : program.units) {
    code.push_back({u.name, u.words, u.locals, u.arguments, "", 0});
    for (const auto& [word, text] : u.texts) out.texts.push_back({u.name, word, text});
    for (const Reference& r : u.variables) {
      auto [it, made] = variables.try_emplace({r.kind, r.name});
      if (made) {
        // Each of the three kinds counts from 0 on its own, so the first global and the first self
        // name both get 0.
        int32_t& n = counts[r.kind == -5 ? 0 : r.kind == -7 ? 2 : 1];
        it->second = lumarc::VariableSpec{r.name, r.kind, n++, {}};
      }
      it->second.sites.push_back({u.name, r.offset});
    }
    for (const Reference& r : u.functions) {
      auto [it, made] = functions.try_emplace(r.name);
      if (made) it->second.name = r.name;
      it->second.sites.push_back({u.name, r.offset});
    }
  }
  lumarc::VariablesSpec& vars = out.vars;
  // The loader files the self names (kind -1) in the global-name table and the global ones (kind
  // -5) in the instance-name table, each at its number: both tables must hold both counts, or
  // names the library adds later would take numbers already given out.
  const int32_t names = std::max(counts[0], counts[1]);
  vars.globals = names;
  vars.instances = names;
  vars.locals = counts[2];
  for (auto& [key, v] : variables) vars.variables.push_back(v);
  for (auto& [name, f] : functions) out.funcs.functions.push_back(f);
  for (const auto& [name, unit] : program.scripts) {
    out.scripts.push_back({true, name, static_cast<uint32_t>(std::max(program.UnitIndex(unit), 0))});
  }
  return out;
}

}  // namespace

void WriteChunks(const Program& program, lumarc::ArchiveWriter* writer) {
  const ChunkSpecs specs = SpecsOf(program);
  writer->Code(specs.code, specs.texts);
  writer->Variables(specs.vars);
  writer->Functions(specs.funcs);
  writer->Scripts(specs.scripts);
}

// Writes one chunk by its tag. The specs are built from the whole program even so, which gives the
// same numbers as WriteChunks would. An unknown tag writes nothing and returns false.
bool WriteChunk(const Program& program, const std::string& tag, lumarc::ArchiveWriter* writer) {
  const ChunkSpecs specs = SpecsOf(program);
  if (tag == "CODE") {
    writer->Code(specs.code, specs.texts);
  } else if (tag == "VARI") {
    writer->Variables(specs.vars);
  } else if (tag == "FUNC") {
    writer->Functions(specs.funcs);
  } else if (tag == "SCPT") {
    writer->Scripts(specs.scripts);
  } else {
    return false;
  }
  return true;
}

namespace {

// Shifts put the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutWord(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void SetWord(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A chunk of one entry per unit: a table of offsets into the image, then each entry's bytes, each
// starting on a word. An offset names its entry's byte `skip` (0 for none: no entry).
void EntryChunk(std::vector<uint8_t>* image, const char* tag, const std::vector<std::vector<uint8_t>>& entries,
                size_t skip) {
  image->insert(image->end(), tag, tag + 4);
  const size_t sizeAt = image->size();
  // The size and the table are filled with zeros now and set below, when the entries' places are
  // known.
  PutWord(image, 0);
  const size_t start = image->size();
  PutWord(image, static_cast<uint32_t>(entries.size()));
  const size_t table = image->size();
  for (size_t i = 0; i < entries.size(); ++i) PutWord(image, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    // An empty entry keeps its 0 in the table, so the positions still match the units.
    if (entries[i].empty()) continue;
    SetWord(image, table + i * 4, static_cast<uint32_t>(image->size() + skip));
    image->insert(image->end(), entries[i].begin(), entries[i].end());
    while (image->size() % 4 != 0) image->push_back(0);
  }
  SetWord(image, sizeAt, static_cast<uint32_t>(image->size() - start));
}

}  // namespace

// Empty when no unit has lines. Otherwise both chunks get one entry per unit, empty ones too, so
// an entry's index is its unit's number.
std::vector<uint8_t> DebugImage(const Program& program) {
  bool any = false;
  std::vector<std::vector<uint8_t>> lines;
  std::vector<std::vector<uint8_t>> texts;
  for (const Unit& u : program.units) {
    any = any || !u.lines.empty();
    std::vector<uint8_t> list;
    if (!u.lines.empty()) {
      // The count is of numbers, not lines: 3 lines write 6.
      PutWord(&list, static_cast<uint32_t>(u.lines.size() * 2));
      for (const auto& [code, text] : u.lines) {
        PutWord(&list, code);
        PutWord(&list, text);
      }
    }
    lines.push_back(list);
    std::vector<uint8_t> text;
    if (!u.source.empty()) {
      // As the archive's strings: a length, then the text the offset points at.
      PutWord(&text, static_cast<uint32_t>(u.source.size()));
      text.insert(text.end(), u.source.begin(), u.source.end());
      text.push_back(0);
    }
    texts.push_back(text);
  }
  if (!any) return {};
  std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  EntryChunk(&image, "DBGI", lines, 0);
  // An SCPT offset names the text itself, past its length.
  EntryChunk(&image, "SCPT", texts, 4);
  SetWord(&image, 4, static_cast<uint32_t>(image.size() - 8));
  return image;
}

std::string DebugFilePath(const std::string& archive) {
  const size_t dot = archive.rfind('.');
  const size_t slash = archive.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: dir.x/data gives an empty path, while a/b.win
  // gives a/b.kwdebug.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return archive.substr(0, dot) + ".kwdebug";
}

// Writes each index into the word after its call word. Calls that Finish bound to scripts are not
// in the list. A name that fails stops the loop, and the words set before it stay set.
bool ResolveFunctions(Unit* unit, bool (*resolve)(const char* name, int32_t* index), std::string* error) {
  for (const Reference& r : unit->functions) {
    int32_t index = -1;
    if (!resolve(r.name.c_str(), &index)) {
      *error = "unknown function " + r.name;
      return false;
    }
    unit->words[r.offset / 4 + 1] = static_cast<uint32_t>(index);
  }
  return true;
}

}  // namespace vmasm
