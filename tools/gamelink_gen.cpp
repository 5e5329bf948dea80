// gamelink_gen: makes the game's side of the compiled-game link from three lists:
//   builtins.list   "<builtin> <argument count>" (-1: any number), one a line
//   scripts.list    "script <index> <name> <argument count>" and
//                   "event <code index> <object> <event> <sub-number>", one a line
//   variables.list  "instance <name>", "global <name>" or "builtin <name>", one a line
// It writes game_link.h and game_link.cpp: the builtin-reference table with a typed wrapper per
// builtin (namespace bi), the script indices (namespace script), the compiled functions' declarations
// (namespace gs) with typed calls through the script table (namespace sc), the variable records
// with their accessors (g for obj_game, global, bv for builtin variables, my for the instance
// variables on the running script's self) and the link's fill step.
//   gamelink_gen <list folder> <output folder>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Builtin {
  std::string name;
  int argc;
};
struct ScriptRow {
  int index;
  std::string name;
  int argc;
};
struct EventRow {
  int code;
  std::string function;  // <object>_<event>_<sub>
};
struct Variable {
  std::string kind;
  std::string name;
};

std::string g_error;

bool Fail(const std::string& file, int line, const std::string& reason) {
  g_error = file + ":" + std::to_string(line) + ": " + reason;
  return false;
}

bool ValidName(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// The non-empty, non-comment lines of a file as words, with their numbers.
bool ReadLines(const std::string& path, std::vector<std::pair<int, std::vector<std::string>>>* out) {
  std::ifstream in(path);
  if (!in) {
    g_error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) out->push_back({number, w});
  }
  return true;
}

bool Int(const std::string& file, int line, const std::string& text, int lo, int hi, int* out) {
  try {
    size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < lo || v > hi) return Fail(file, line, "\"" + text + "\" is not a number in range");
    *out = static_cast<int>(v);
    return true;
  } catch (...) {
    return Fail(file, line, "\"" + text + "\" is not a number");
  }
}

bool ReadBuiltins(const std::string& path, std::vector<Builtin>* out) {
  std::vector<std::pair<int, std::vector<std::string>>> lines;
  if (!ReadLines(path, &lines)) return false;
  std::set<std::string> seen;
  for (const auto& [n, w] : lines) {
    if (w.size() != 2) return Fail(path, n, "expected \"<builtin> <argument count>\"");
    if (!ValidName(w[0])) return Fail(path, n, "\"" + w[0] + "\" is not a name");
    if (!seen.insert(w[0]).second) return Fail(path, n, "\"" + w[0] + "\" is listed twice");
    Builtin b{w[0], 0};
    if (!Int(path, n, w[1], -1, 16, &b.argc)) return false;
    out->push_back(b);
  }
  return true;
}

bool ReadScripts(const std::string& path, std::vector<ScriptRow>* scripts, std::vector<EventRow>* events) {
  std::vector<std::pair<int, std::vector<std::string>>> lines;
  if (!ReadLines(path, &lines)) return false;
  std::set<int> codes;
  std::set<std::string> names;
  for (const auto& [n, w] : lines) {
    if (w[0] == "script" && w.size() == 4) {
      ScriptRow s{0, w[2], 0};
      if (!Int(path, n, w[1], 0, 99999, &s.index) || !Int(path, n, w[3], 0, 16, &s.argc)) return false;
      if (!ValidName(s.name)) return Fail(path, n, "\"" + s.name + "\" is not a name");
      if (!codes.insert(s.index).second) return Fail(path, n, "index " + w[1] + " is taken");
      if (!names.insert(s.name).second) return Fail(path, n, "\"" + s.name + "\" is listed twice");
      scripts->push_back(s);
    } else if (w[0] == "event" && w.size() == 5) {
      EventRow e{0, w[2] + "_" + w[3] + "_" + w[4]};
      int sub = 0;
      if (!Int(path, n, w[1], 0, 99999, &e.code) || !Int(path, n, w[4], 0, 255, &sub)) return false;
      if (!ValidName(w[2]) || !ValidName(w[3])) return Fail(path, n, "object and event are names");
      if (!codes.insert(e.code).second) return Fail(path, n, "index " + w[1] + " is taken");
      if (!names.insert(e.function).second) return Fail(path, n, "\"" + e.function + "\" is listed twice");
      events->push_back(e);
    } else {
      return Fail(path, n, "expected \"script <index> <name> <argument count>\" or \"event <code> <object> <event> <sub>\"");
    }
  }
  return true;
}

bool ReadVariables(const std::string& path, std::vector<Variable>* out) {
  std::vector<std::pair<int, std::vector<std::string>>> lines;
  if (!ReadLines(path, &lines)) return false;
  std::set<std::string> seen;
  for (const auto& [n, w] : lines) {
    if (w.size() != 2 || (w[0] != "instance" && w[0] != "global" && w[0] != "builtin")) {
      return Fail(path, n, "expected \"instance|global|builtin <name>\"");
    }
    if (!ValidName(w[1])) return Fail(path, n, "\"" + w[1] + "\" is not a name");
    if (!seen.insert(w[1]).second) return Fail(path, n, "\"" + w[1] + "\" is listed twice");
    out->push_back({w[0], w[1]});
  }
  return true;
}

std::string Params(int argc, bool withOn) {
  std::string p = withOn ? "game::On on" : "";
  for (int i = 0; i < argc; ++i) p += std::string(p.empty() ? "" : ", ") + "const Value& a" + std::to_string(i);
  return p;
}

std::string ArgArray(int argc) {
  std::string a = "  const Value* args[] = {";
  for (int i = 0; i < argc; ++i) a += std::string(i > 0 ? ", " : "") + "&a" + std::to_string(i);
  return a + "};\n";
}

bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  if (in) {
    std::ostringstream old;
    old << in.rdbuf();
    if (old.str() == text) return true;
  }
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out) {
    g_error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gamelink_gen <list folder> <output folder>\n");
    return 2;
  }
  const std::string in = argv[1];
  const std::string outDir = argv[2];
  std::vector<Builtin> builtins;
  std::vector<ScriptRow> scripts;
  std::vector<EventRow> events;
  std::vector<Variable> variables;
  if (!ReadBuiltins(in + "/builtins.list", &builtins) || !ReadScripts(in + "/scripts.list", &scripts, &events) ||
      !ReadVariables(in + "/variables.list", &variables)) {
    std::fprintf(stderr, "gamelink_gen: %s\n", g_error.c_str());
    return 1;
  }
  int codeCount = 0;
  for (const ScriptRow& s : scripts) codeCount = std::max(codeCount, s.index + 1);
  for (const EventRow& e : events) codeCount = std::max(codeCount, e.code + 1);

  std::ostringstream h;
  h << "// Generated by tools/gamelink_gen from game/builtins.list, game/scripts.list and\n"
       "// game/variables.list. Do not edit.\n"
       "#pragma once\n#include <cstdint>\n#include <initializer_list>\n\n#include \"game/core/link.h\"\n\n";
  h << "// The builtins, called with the running script's self and other, or the ones given.\nnamespace bi {\n"
       "using gapi::Value;\n";
  for (const Builtin& b : builtins) {
    if (b.argc < 0) {
      h << "Value " << b.name << "(std::initializer_list<Value> args);\n";
      h << "Value " << b.name << "(game::On on, std::initializer_list<Value> args);\n";
    } else {
      h << "Value " << b.name << "(" << Params(b.argc, false) << ");\n";
      h << "Value " << b.name << "(" << Params(b.argc, true) << ");\n";
    }
  }
  h << "}  // namespace bi\n\n";
  h << "// Indices of the game's script table.\nnamespace script {\n";
  for (const ScriptRow& s : scripts) h << "constexpr int32_t " << s.name << " = " << s.index << ";\n";
  h << "}  // namespace script\n\n";
  h << "// The compiled scripts and events, defined with GAME_SCRIPT and GAME_EVENT.\nnamespace gs {\n";
  for (const ScriptRow& s : scripts) {
    h << "void " << s.name << "(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);\n";
  }
  for (const EventRow& e : events) h << "void " << e.function << "(CInstance* self, CInstance* other);\n";
  h << "}  // namespace gs\n\n";
  h << "// The scripts called through the script table.\nnamespace sc {\nusing gapi::Value;\n";
  for (const ScriptRow& s : scripts) h << "Value " << s.name << "(" << Params(s.argc, false) << ");\n";
  h << "}  // namespace sc\n\n";
  auto accessors = [&](const char* kind, const char* type, const char* structName, const char* object,
                       const char* comment) {
    h << "// " << comment << "\nstruct " << structName << " {\n";
    for (const Variable& v : variables) {
      if (v.kind == kind) h << "  game::" << type << " " << v.name << ";\n";
    }
    h << "};\nextern " << structName << " " << object << ";\n\n";
  };
  accessors("instance", "Var", "ObjGameVariables", "g", "The variables of obj_game.");
  accessors("global", "GlobalVar", "GlobalVariables", "global", "The game's global variables.");
  accessors("builtin", "SelfVar", "BuiltinVariables", "bv", "Builtin variables of the running script's self.");
  accessors("instance", "SelfVar", "OwnVariables", "my", "The same instance variables on the running script's self.");
  h << "// The link's tables, for the link's own checks.\nnamespace gamelink {\n"
       "constexpr int32_t kFunctionCount = " << codeCount << ";\n"
       "const CompiledFunction* Functions();\nCompiledVariableRef* const* Variables();\n"
       "CompiledBuiltinRef* const* Builtins();\n"
       "// The name of script `index`, \"\" when the table has none there.\n"
       "const char* ScriptName(int32_t index);\n}  // namespace gamelink\n";

  std::ostringstream c;
  c << "// Generated by tools/gamelink_gen. Do not edit.\n#include \"game_link.h\"\n\nnamespace {\n\n";
  for (const Builtin& b : builtins) c << "CompiledBuiltinRef b_" << b.name << "{\"" << b.name << "\", -1};\n";
  c << "CompiledBuiltinRef* g_builtins[] = {\n";
  for (const Builtin& b : builtins) c << "    &b_" << b.name << ",\n";
  c << "    nullptr};\n\n";
  // User variables first: the globals (their slots are the first global slots), then the instance
  // variables; the builtin variables last.
  std::vector<const Variable*> ordered;
  for (const char* kind : {"global", "instance", "builtin"}) {
    for (const Variable& v : variables) {
      if (v.kind == kind) ordered.push_back(&v);
    }
  }
  int globals = 0, users = 0;
  for (const Variable* v : ordered) {
    c << "CompiledVariableRef v_" << v->name << "{\"" << v->name << "\", " << (v->kind == "builtin" ? -1 : 0) << "};\n";
    if (v->kind == "global") ++globals;
    if (v->kind != "builtin") ++users;
  }
  c << "CompiledVariableRef* g_variables[] = {\n";
  for (const Variable* v : ordered) c << "    &v_" << v->name << ",\n";
  c << "    nullptr};\n\n";
  std::map<int, std::string> rows;
  for (const ScriptRow& s : scripts) rows[s.index] = "{\"rzl_Script_" + s.name + "\", &gs::" + s.name + "}";
  for (const EventRow& e : events) rows[e.code] = "{\"rzl_Object_" + e.function + "\", &gs::" + e.function + "}";
  c << "const CompiledFunction kFunctions[" << codeCount << "] = {\n";
  for (int i = 0; i < codeCount; ++i) {
    auto it = rows.find(i);
    c << "    " << (it != rows.end() ? it->second : std::string("{}")) << ",  // " << i << "\n";
  }
  c << "};\n\n}  // namespace\n\n";
  c << "namespace bi {\n";
  for (const Builtin& b : builtins) {
    if (b.argc < 0) {
      for (int withOn = 0; withOn < 2; ++withOn) {
        c << "Value " << b.name << "(" << (withOn ? "game::On on, " : "") << "std::initializer_list<Value> list) {\n"
          << "  const Value* args[16];\n  int32_t n = 0;\n"
          << "  for (const Value& v : list) {\n    if (n < 16) args[n++] = &v;\n  }\n";
        if (withOn) {
          c << "  return gapi::CallBuiltinOn(on.self, on.other, b_" << b.name << ".callId, n, args);\n}\n";
        } else {
          c << "  return gapi::CallBuiltin(b_" << b.name << ".callId, n, args);\n}\n";
        }
      }
      continue;
    }
    const std::string array = b.argc > 0 ? ArgArray(b.argc) : "";
    const std::string args = b.argc > 0 ? "args" : "nullptr";
    c << "Value " << b.name << "(" << Params(b.argc, false) << ") {\n" << array << "  return gapi::CallBuiltin(b_"
      << b.name << ".callId, " << b.argc << ", " << args << ");\n}\n";
    c << "Value " << b.name << "(" << Params(b.argc, true) << ") {\n" << array
      << "  return gapi::CallBuiltinOn(on.self, on.other, b_" << b.name << ".callId, " << b.argc << ", " << args
      << ");\n}\n";
  }
  c << "}  // namespace bi\n\nnamespace sc {\n";
  for (const ScriptRow& s : scripts) {
    c << "Value " << s.name << "(" << Params(s.argc, false) << ") {\n" << (s.argc > 0 ? ArgArray(s.argc) : "")
      << "  return game::CallScript(script::" << s.name << ", \"" << s.name << "\", " << s.argc << ", "
      << (s.argc > 0 ? "args" : "nullptr") << ");\n}\n";
  }
  c << "}  // namespace sc\n\n";
  auto define = [&](const char* kind, const char* type, const char* structName, const char* object) {
    c << structName << " " << object << " = {\n";
    for (const Variable& v : variables) {
      if (v.kind == kind) c << "    game::" << type << "(&v_" << v.name << "),\n";
    }
    c << "};\n";
  };
  define("instance", "Var", "ObjGameVariables", "g");
  define("global", "GlobalVar", "GlobalVariables", "global");
  define("builtin", "SelfVar", "BuiltinVariables", "bv");
  define("instance", "SelfVar", "OwnVariables", "my");
  c << "\nnamespace gamelink {\nconst CompiledFunction* Functions() { return kFunctions; }\n"
       "CompiledVariableRef* const* Variables() { return g_variables; }\n"
       "CompiledBuiltinRef* const* Builtins() { return g_builtins; }\n"
       "const char* ScriptName(int32_t index) {\n  switch (index) {\n";
  for (const ScriptRow& s : scripts) c << "    case " << s.index << ": return \"" << s.name << "\";\n";
  c << "    default: return \"\";\n  }\n}\n}  // namespace gamelink\n\n";
  c << "void CompiledGameLink_Fill(CompiledGameLink* link) {\n"
       "  link->globalVariableCount = " << globals << ";\n"
       "  link->instanceVariableCount = " << users << ";\n"
       "  link->functionCount = " << codeCount << ";\n"
       "  link->variables = g_variables;\n  link->builtins = g_builtins;\n  link->functions = kFunctions;\n"
       "  link->stackTraceHead = &g_StackTraceHead;\n}\n";

  if (!WriteIfChanged(outDir + "/game_link.h", h.str()) || !WriteIfChanged(outDir + "/game_link.cpp", c.str())) {
    std::fprintf(stderr, "gamelink_gen: %s\n", g_error.c_str());
    return 1;
  }
  return 0;
}
