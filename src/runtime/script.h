// Script assets: the script table read from the archive's SCPT chunk, the calls of scripts by index
// and the script builtins.
#pragma once
#include <cstddef>
#include <cstdint>

class CCode;
class CInstance;
struct CompiledFunction;
struct RValue;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Fills the script from its SCPT record {name offset, second word} at `record` inside the image;
  // the caller has checked that the record and its texts lie inside the image.
  void LoadEntry(const uint8_t* image, const uint8_t* record);
  // Binds the script to its compiled function (compiled games) or a new code unit (interpreted).
  bool Prepare();
  CCode* GetCode() const { return m_code; }
  // The script's own text (archives that carry texts), else the empty text.
  const char* GetText() const;

  CCode* m_code = nullptr;                        // interpreted games; owned
  const CompiledFunction* m_compiled = nullptr;   // compiled games
  int32_t m_codeIndex = -1;
  char* m_text = nullptr;        // archives without code carry the script's text; owned
  const char* m_name = nullptr;  // inside the archive image
};

// The script table. A position without a script is not a valid script.
struct ScriptTableRecord {
  CScript** scripts;
  char** names;  // owned copies
  int32_t count;
};
extern ScriptTableRecord ScriptTable;

// Reads the SCPT chunk {u32 count, count u32 record offsets}. `data` lies in the archive image
// [image, image + imageSize); every offset and name must lie inside the image. A chunk that does not
// fit answers false and leaves the table as it was.
bool Script_ReadChunk(const uint8_t* data, const uint8_t* image, size_t imageSize);
void Script_ClearTable();
void Script_Shutdown();

int32_t Script_Count();
bool Script_IsValid(int32_t index);
const char* Script_GetName(int32_t index);  // "<undefined>" for an invalid index
CScript* Script_Get(int32_t index);         // null outside the table
// The last script of that name; -1 when absent.
int32_t Script_IndexOf(const char* name);
// The script table's own lookup: the default of g_Services.scriptIndexOf.
int32_t Script_TableIndexOf(const char* name);
// Interpreted games: the last top-level script whose bytecode is that of the named script.
CScript* Script_FindSharingCode(const char* name);

// The start-up step: binds every script and runs the global initialisation code.
bool Script_Prepare();

// The running script's arguments, read by the argument builtin variables.
extern RValue* CurrentArguments;
extern int32_t CurrentArgumentCount;
// The interpreter's calls set them and put them back; a moved stack moves the arguments alone.
inline void Script_SetArguments(RValue* args, int32_t count) {
  CurrentArguments = args;
  CurrentArgumentCount = count;
}
inline void Script_MoveArguments(RValue* args) { CurrentArguments = args; }

// The compiled game's call of a script through an index held in a value: the result becomes the
// number 0, then the script's compiled function runs. An invalid index calls nothing.
RValue* Script_CallByIndex(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                           RValue** args);

struct ScriptArguments {
  int32_t count;
  RValue* values;
};
// Runs a script with the first argc values of an argument array (argc is held to the array's count).
// Those values are consumed on every path: each is released and left undefined, also when nothing
// runs. False for an invalid index.
bool Script_RunWithArgs(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                        ScriptArguments arguments);

// The script rows of the resource group: script_name, script_exists, script_get_name,
// script_get_text and script_execute.
void Script_AddResourceRows();
