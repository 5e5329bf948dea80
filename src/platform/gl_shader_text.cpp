#include "platform/gl_shader_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

struct KnownUniform {
  const char* name;
  const char* declaration;
};

// The default programs' uniforms a user text may read.
constexpr KnownUniform kKnown[] = {
    {"rz_Matrices", "uniform mat4 rz_Matrices[5];"},
    {"rz_BaseTexture", "uniform sampler2D rz_BaseTexture;"},
    {"rz_PixelCentre", "uniform vec2 rz_PixelCentre;"},
    {"rz_LineEnds", "uniform vec3 rz_LineEnds;"},
    {"rz_FlipY", "uniform bool rz_FlipY;"},
    {"rz_AlphaTest", "uniform bool rz_AlphaTest;"},
    {"rz_AlphaFunc", "uniform int rz_AlphaFunc;"},
    {"rz_AlphaRef", "uniform float rz_AlphaRef;"},
    {"rz_Fog", "uniform bool rz_Fog;"},
    {"rz_FogColour", "uniform vec4 rz_FogColour;"},
    {"rz_FogStart", "uniform float rz_FogStart;"},
    {"rz_FogEnd", "uniform float rz_FogEnd;"},
    {"rz_Lighting", "uniform bool rz_Lighting;"},
    {"rz_Ambient", "uniform vec4 rz_Ambient;"},
    {"rz_Lights_Direction", "uniform vec4 rz_Lights_Direction[8];"},
    {"rz_Lights_PosRange", "uniform vec4 rz_Lights_PosRange[8];"},
    {"rz_Lights_Colour", "uniform vec4 rz_Lights_Colour[8];"},
    {"rz_AmbientColour", "uniform vec4 rz_AmbientColour;"},
    {"rz_LightingEnabled", "uniform bool rz_LightingEnabled;"},
};

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// What one pass over a text finds, and the text with identifiers renamed.
struct Scan {
  std::string out;
  std::set<std::string> used;      // identifiers outside comments
  std::set<std::string> declared;  // identifiers in a statement that has "uniform"
  std::string output;              // the last global "out vec4 name" of a fragment text
};

struct Rename {
  const char* from;
  const char* to;
};

// What the identifiers of the statement so far hold: kept as flags so that each identifier costs
// the same however long the statement grows.
struct Statement {
  size_t words = 0;
  bool uniform = false, out = false, vec4 = false, inOrUniform = false;
  std::string last;

  void Add(const std::string& word) {
    ++words;
    uniform = uniform || word == "uniform";
    out = out || word == "out";
    vec4 = vec4 || word == "vec4";
    inOrUniform = inOrUniform || word == "uniform" || word == "in";
    last = word;
  }
};

Scan ScanText(const std::string& text, const std::vector<Rename>& renames) {
  Scan scan;
  scan.out.reserve(text.size());
  Statement statement;
  int depth = 0;
  bool lineStart = true, directive = false;
  size_t i = 0;
  const size_t n = text.size();
  auto endStatement = [&]() { statement = Statement{}; };
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const size_t end = text.find('\n', i);
      const size_t stop = end == std::string::npos ? n : end;
      scan.out.append(text, i, stop - i);
      i = stop;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? n : end + 2;
      scan.out.append(text, i, stop - i);
      i = stop;
      continue;
    }
    if (c == '\n') {
      if (directive) endStatement();
      directive = false;
      lineStart = true;
      scan.out += c;
      ++i;
      continue;
    }
    if (lineStart && c == '#') directive = true;
    if (!std::isspace(static_cast<unsigned char>(c))) lineStart = false;
    if (IdentStart(c)) {
      size_t j = i;
      while (j < n && IdentChar(text[j])) ++j;
      std::string word = text.substr(i, j - i);
      i = j;
      for (const Rename& r : renames) {
        if (word == r.from) {
          word = r.to;
          break;
        }
      }
      scan.out += word;
      if (directive) continue;
      scan.used.insert(word);
      statement.Add(word);
      if (statement.uniform) scan.declared.insert(word);
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // Numbers with their suffixes and exponents are not identifiers.
      size_t j = i;
      while (j < n && (IdentChar(text[j]) || text[j] == '.')) ++j;
      scan.out.append(text, i, j - i);
      i = j;
      continue;
    }
    if (!directive) {
      if (c == '{') {
        ++depth;
        endStatement();
      } else if (c == '}') {
        --depth;
        endStatement();
      } else if (c == ';') {
        if (depth == 0 && statement.words >= 3 && statement.out && statement.vec4 && !statement.inOrUniform) {
          scan.output = statement.last;
        }
        endStatement();
      }
    }
    scan.out += c;
    ++i;
  }
  return scan;
}

// The version a "#version" line names, or 0; *line is its line number (1-based) and *end the
// offset just past it.
int VersionOf(const std::string& text, int* line, size_t* begin, size_t* end) {
  int number = 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    size_t p = at;
    while (p < next && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (text.compare(p, 1, "#") == 0) {
      size_t q = p + 1;
      while (q < next && (text[q] == ' ' || text[q] == '\t')) ++q;
      if (text.compare(q, 7, "version") == 0) {
        *line = number;
        *begin = at;
        *end = next < text.size() ? next + 1 : next;
        return std::atoi(text.c_str() + q + 7);
      }
    }
    at = next + 1;
    ++number;
  }
  return 0;
}

// "#extension" lines must come before any declaration: they move up to the version line, leaving
// blank lines behind.
void HoistExtensions(std::string* head, std::string* body) {
  const std::string& text = *body;
  std::string kept;
  kept.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    size_t p = at;
    while (p < next && (text[p] == ' ' || text[p] == '\t')) ++p;
    bool extension = false;
    if (p < next && text[p] == '#') {
      size_t q = p + 1;
      while (q < next && (text[q] == ' ' || text[q] == '\t')) ++q;
      extension = text.compare(q, 9, "extension") == 0;
    }
    if (extension) {
      head->append(text, at, next - at);
      *head += '\n';
    } else {
      kept.append(text, at, next - at);
    }
    if (next < text.size()) kept += '\n';
    at = next + 1;
  }
  *body = std::move(kept);
}

}  // namespace

std::string GLShaderText_Prepare(const char* text, bool fragment) {
  std::string source = text != nullptr ? text : "";
  int line = 0;
  size_t begin = 0, end = 0;
  const int version = VersionOf(source, &line, &begin, &end);
  const bool modern = version >= 300 && version <= 399;
  std::string head, body;
  int firstLine = 1;
  if (modern) {
    head = source.substr(0, end);
    if (!head.empty() && head.back() != '\n') head += '\n';
    body = source.substr(end);
    firstLine = line + 1;
  } else {
    head = "#version 330 core\n";
    body = source;
    // An older version line cannot follow ours: it is blanked, keeping the line count.
    size_t length = end - begin;
    if (length > 0 && source[end - 1] == '\n') --length;
    body.replace(begin, length, "");
  }
  HoistExtensions(&head, &body);

  std::vector<Rename> renames = {{"main", "rz_UserMain"}};
  if (!modern) {
    renames.push_back({"texture2D", "texture"});
    renames.push_back({"texture2DProj", "textureProj"});
    renames.push_back({"textureCube", "texture"});
    if (fragment) {
      renames.push_back({"varying", "in"});
      renames.push_back({"gl_FragColor", "rz_FragColour"});
    } else {
      renames.push_back({"attribute", "in"});
      renames.push_back({"varying", "out"});
    }
  }
  Scan scan = ScanText(body, renames);

  std::string preamble;
  if (!modern && fragment && scan.used.count("rz_FragColour") != 0) {
    preamble += "out vec4 rz_FragColour;\n";
    scan.output = "rz_FragColour";
  }
  std::set<std::string> needed;
  for (const KnownUniform& k : kKnown) {
    if (scan.used.count(k.name) != 0) needed.insert(k.name);
  }
  if (!fragment) needed.insert({"rz_PixelCentre", "rz_LineEnds", "rz_FlipY"});
  if (fragment && !scan.output.empty()) needed.insert({"rz_AlphaTest", "rz_AlphaFunc", "rz_AlphaRef"});
  for (const KnownUniform& k : kKnown) {
    if (needed.count(k.name) != 0 && scan.declared.count(k.name) == 0) {
      preamble += k.declaration;
      preamble += '\n';
    }
  }

  std::string epilogue = "\nvoid main() {\n  rz_UserMain();\n";
  if (!fragment) {
    // The engine's pixel centres are half a pixel up and left of GL's, less the device's tie shift, as in
    // the default programs.
    epilogue += "  gl_Position.xy += rz_PixelCentre * gl_Position.w;\n";
    // The end points of lines drawn again for their last pixel: those the line covered drop out.
    epilogue +=
        "  if (rz_LineEnds.x != 0.0) {\n"
        "    vec2 f = abs(fract((gl_Position.xy / gl_Position.w * 0.5 + 0.5) * rz_LineEnds.yz) - 0.5);\n"
        "    if (f.x + f.y >= 0.5) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);\n"
        "  }\n";
    // Rows mirrored for a clip origin at the other corner, as in the default programs.
    epilogue += "  if (rz_FlipY) gl_Position.y = -gl_Position.y;\n";
  } else if (!scan.output.empty()) {
    const std::string& o = scan.output;
    epilogue += "  if (rz_AlphaTest) {\n    float a = floor(" + o + ".a * 255.0 + 0.5);\n";
    epilogue +=
        "    int f = rz_AlphaFunc;\n"
        "    bool pass = f == 1 ? false : f == 2 ? a < rz_AlphaRef : f == 3 ? a == rz_AlphaRef :\n"
        "                f == 4 ? a <= rz_AlphaRef : f == 5 ? a > rz_AlphaRef : f == 6 ? a != rz_AlphaRef :\n"
        "                f == 7 ? a >= rz_AlphaRef : true;\n"
        "    if (!pass) discard;\n  }\n";
  }
  epilogue += "}\n";
  return head + preamble + "#line " + std::to_string(firstLine) + "\n" + scan.out + epilogue;
}

bool GLShaderText_Uses(const std::string& text, const std::string& identifier) {
  return ScanText(text, {}).used.count(identifier) != 0;
}
