/*
 * Supplies a small compiled game and the setup that loads it into the runtime for tests.
 * LoadedGame's constructor registers builtins and names, builds an archive image in memory, has
 * its script chunk read, then binds the link to the records defined here; its destructor takes
 * this down again. The script and event functions log what they were given through Record into the
 * list Calls returns, which tests read afterwards. The variable and builtin records are shared
 * globals that loading may change, so ResetRecords runs at both ends of a LoadedGame.
 */
#include "runtime/fixture_game.h"

#include "runtime/builtin.h"
#include "runtime/game_api.h"
#include "runtime/script.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

namespace fixture {

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

namespace {

void Record(int32_t code, CInstance* self, CInstance* other, int32_t argc, RValue** args) {
  // CurrentArgumentCount is global runtime state, so it is captured here on entry, before a script
  // goes on to make calls of its own.
  Call call{code, self, other, argc, CurrentArgumentCount, {}};
  for (int32_t i = 0; i < argc; ++i) {
    // An argument that is not a real still takes a place, as -1.0, so args[i] in the log lines up
    // with argument i. A real argument of -1 looks the same.
    call.args.push_back(args[i]->Kind() == VALUE_REAL ? args[i]->real : -1.0);
  }
  Calls().push_back(call);
}

// The scripts are written as compiled game code is, through runtime/game_api.h; scr_arg_count reads
// the runtime's own argument count, which is what its tests look at.
void rzl_Script_scr_sum(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  // A compiled script keeps its frame in the trace like the game's do.
  gapi::Frame frame("rzl_Script_scr_sum", self, other);
  Record(kScrSum, self, other, argc, args);
  double total = 0;
  for (int32_t i = 0; i < argc; ++i) total += gapi::Value(*args[i]).Real();
  Value_SetReal(result, total);
}

void rzl_Script_scr_arg_count(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  Record(kScrArgCount, self, other, argc, args);
  Value_SetReal(result, CurrentArgumentCount);
}

void rzl_Script_scr_get_name(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  Record(kScrGetName, self, other, argc, args);
  // Without an argument, result stays as the caller set it; the call has been logged by then.
  if (argc < 1) return;
  const gapi::Value index(*args[0]);
  const gapi::Value* builtinArgs[] = {&index};
  gapi::Value name = gapi::CallBuiltinOn(self, other, kRefScriptGetName.callId, 1, builtinArgs);
  // Moves the name into result: the old result is released, the raw value is copied over it, and
  // name is cleared so that the two do not both hold the same payload.
  Value_Free(result);
  *result = *name.Raw();
  Value_Clear(name.Raw());
}

void rzl_Script_scr_empty(CInstance*, CInstance*, RValue*, int32_t, RValue**) {}

// Reports success without writing the output value; the x and argument_count builtins only need to
// exist by name here.
bool ReadNothing(CInstance*, int32_t, RValue*) { return true; }

// The argc of -1 marks an event and also keeps Record's loop from running, so the null args is
// never read.
void rzl_Object_obj_game_Step_0(CInstance* self, CInstance* other) { Record(kObjGameStep, self, other, -1, nullptr); }

// Both lists end in nullptr, while kFunctions has no terminator and relies on functionCount. They
// hold the addresses of the records, so ids changed later are seen through them.
CompiledVariableRef* g_variables[] = {&kVarScore, &kVarLives, &kVarName, &kVarX, &kVarArgumentCount, nullptr};
CompiledBuiltinRef* g_builtins[] = {&kRefScriptGetName, &kRefScriptExecute, &kRefScrSum, nullptr};

}  // namespace

CompiledVariableRef kVarScore{"score", 0};
CompiledVariableRef kVarLives{"lives", 1};
CompiledVariableRef kVarName{"name", 2};
CompiledVariableRef kVarX{"x", -1};
CompiledVariableRef kVarArgumentCount{"argument_count", -1};

CompiledBuiltinRef kRefScriptGetName{"script_get_name", 0};
CompiledBuiltinRef kRefScriptExecute{"script_execute", 0};
CompiledBuiltinRef kRefScrSum{"scr_sum", 0};

// An entry's position is its code index, so the order must follow kScrSum to kObjGameStep in the
// header: Calls() logs those constants, and the script records name functions by the same numbers.
const CompiledFunction kFunctions[kFunctionCount] = {
    {"rzl_Script_scr_sum", &rzl_Script_scr_sum},
    {"rzl_Script_scr_arg_count", &rzl_Script_scr_arg_count},
    {"rzl_Script_scr_get_name", &rzl_Script_scr_get_name},
    {"rzl_Script_scr_empty", &rzl_Script_scr_empty},
    {"rzl_Object_obj_game_Step_0", &rzl_Object_obj_game_Step_0},
};

// These values repeat the initialisers of the records above; a change to one set needs the same
// change in the other.
void ResetRecords() {
  kVarScore.id = 0;
  kVarLives.id = 1;
  kVarName.id = 2;
  kVarX.id = -1;
  kVarArgumentCount.id = -1;
  for (CompiledBuiltinRef* ref : {&kRefScriptGetName, &kRefScriptExecute, &kRefScrSum}) ref->callId = 0;
}

// The header takes eight bytes, so the first piece added lands at offset 8. The size field after
// FORM stays zero unless Patch fills it.
ImageBuilder::ImageBuilder() : bytes_{'F', 'O', 'R', 'M', 0, 0, 0, 0} {}

uint32_t ImageBuilder::U32(uint32_t value) {
  const auto at = static_cast<uint32_t>(bytes_.size());
  // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return at;
}

uint32_t ImageBuilder::Text(const char* text) {
  const auto at = static_cast<uint32_t>(bytes_.size());
  for (const char* p = text; *p != '\0'; ++p) bytes_.push_back(static_cast<uint8_t>(*p));
  bytes_.push_back(0);
  return at;
}

uint32_t ImageBuilder::ScriptChunk(const std::vector<uint32_t>& recordOffsets) {
  const uint32_t at = U32(static_cast<uint32_t>(recordOffsets.size()));
  for (uint32_t offset : recordOffsets) U32(offset);
  return at;
}

// Overwrites four bytes already in the image; at() throws when the range runs past the end, so
// this cannot grow it.
void ImageBuilder::Patch(uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// The earlier g_GameCode is saved before the body clears it. Registration comes before linking,
// and the chunk is read before Bind and Prepare, so keep the order of these steps.
LoadedGame::LoadedGame() : savedGameCode_(g_GameCode) {
  g_GameCode = GameCodeInfo{};
  Calls().clear();
  ResetRecords();
  Script_AddResourceRows();
  BuiltinVariable_Add("argument_count", &ReadNothing, nullptr);
  BuiltinVariable_Add("x", &ReadNothing, nullptr);
  CompiledGameLink_Load([](CompiledGameLink* link) {
    CompiledGameLink_Fill(link);
    return true;
  });
  CompiledGameLink_RegisterNames();

  ImageBuilder image;
  const char* const names[kScriptCount] = {"scr_sum", "scr_arg_count", "scr_get_name", "scr_empty"};
  std::vector<uint32_t> records;
  // Text runs before Record because it is the argument, so a name sits just ahead of its record.
  // "scr_sum" lands at 8 and fills eight bytes, its record {8, 0} is at 16, and the next name
  // starts at 24.
  for (int32_t i = 0; i < kScriptCount; ++i) records.push_back(image.Record(image.Text(names[i]), i));
  const uint32_t chunk = image.ScriptChunk(records);
  // Copied into the member because the local builder dies with this constructor, while the script
  // names go on pointing into the image.
  image_ = image.Bytes();
  Script_ReadChunk(image_.data() + chunk, image_.data(), image_.size());
  CompiledGameLink_Bind();
  Script_Prepare();
}

LoadedGame::~LoadedGame() {
  Script_ClearTable();
  Code_FreeTable();
  CompiledGameLink_Free();
  BuiltinFunction_FreeAll();
  Variable_FreeNameTables();
  BuiltinVariable_FreeAll();
  ResetRecords();
  Calls().clear();
  g_GameCode = savedGameCode_;
}

}  // namespace fixture

// The one compiled game of this test program.
void CompiledGameLink_Fill(CompiledGameLink* link) {
  link->archive = nullptr;
  link->archiveSize = 0;
  link->globalVariableCount = 3;
  link->instanceVariableCount = 3;
  link->functionCount = fixture::kFunctionCount;
  link->variables = fixture::g_variables;
  link->builtins = fixture::g_builtins;
  link->functions = fixture::kFunctions;
  link->stackTraceHead = &g_StackTraceHead;
}
