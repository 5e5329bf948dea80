// vmasm: a small assembler for test bytecode. It reads the listing's mnemonics with labels and
// writes CODE entries (with their VARI and FUNC references and the scripts) through the archive
// writer.
//
//   ; comment                      text after ';' is ignored
//   .code name [locals=N] [args=N] [flags=N]   a code entry (args: bits 0-12 count, 13-15 flags)
//   .script name code              a script naming a code entry (call.i name resolves to it)
//   label:                         a position in the current entry
//   push.d 1.5 | push.f | push.i 3 (or @label: its byte offset) | push.l | push.b true | push.s #N (string N)
//   push.s "text"                  the text's index in the archive's string table (escapes \n \t \\ \xHH)
//   pushi.e -3 (or push.i.e -3)    opcode 132 with its immediate
//   push.e 7                       "push" of type ".e" (immediate, no operand)
//   push.v self.x | push.l.v x | push.g.v x | push.b.v x   variable reads; pop.v.T inst.x; popz.T
//   call.i name N | call.i #id N | call.v N          by name (script or builtin), by id, by value
//   b|bt|bf label, pushenv label (pushenv.v: over a script object), popenv label, popenv.break
//   ret.T | ret.e | exit | conv.T.T | add.T.T ... | set.T.T kind | dup.T N
//   .word 0x12345678               a raw word
//   .line "text"                   a source line: the instructions after it, up to the next .line,
//                                  are that line of the entry's source text (the debug file)
// Instance names: self -1, other -2, all -3, noone -4, global -5, builtin -6, local -7, stacktop -9,
// arg -13, or a number. A variable name #N gives the id N outright (argument numbers, test slots).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/archive_writer.h"

namespace vmasm {

struct Reference {
  std::string name;
  uint32_t offset = 0;  // of the instruction in its entry
  int32_t kind = -1;    // variables: the instance kind they live in
};

struct Unit {
  std::string name;
  std::vector<uint32_t> words;
  uint16_t locals = 0;
  uint16_t arguments = 0;
  std::vector<Reference> functions;  // builtin calls, resolved through FUNC
  std::vector<Reference> variables;  // variable operands, resolved through VARI
  std::vector<std::pair<uint32_t, std::string>> texts;  // {word index, text}: "push.s "text""
  std::string source;                                    // the .line texts, one a line
  std::vector<std::pair<uint32_t, uint32_t>> lines;      // {code offset, character offset in source}
};

struct Program {
  std::vector<Unit> units;
  std::vector<std::pair<std::string, std::string>> scripts;  // {script name, code entry}
  int32_t UnitIndex(const std::string& name) const;
  int32_t ScriptIndex(const std::string& name) const;
};

// False with a message naming the line when the text does not assemble.
bool Assemble(const std::string& text, Program* out, std::string* error);

// Adds CODE, VARI, FUNC and SCPT for the program to an archive being written (format 15 on).
void WriteChunks(const Program& program, lumarc::ArchiveWriter* writer);
// Adds one of those chunks ("CODE", "VARI", "FUNC" or "SCPT"); false for any other tag.
bool WriteChunk(const Program& program, const std::string& tag, lumarc::ArchiveWriter* writer);

// The debug-information file of the program: FORM with DBGI (each entry's line table) and SCPT (each
// entry's source text), by code index; empty when no entry has a .line.
std::vector<uint8_t> DebugImage(const Program& program);
// Where the runner looks for an archive's debug file: its extension replaced by ".kwdebug"; empty
// for a name without one.
std::string DebugFilePath(const std::string& archive);

// For programs run without an archive: fills every builtin call's operand with the index the
// resolver gives (false when a name is unknown).
bool ResolveFunctions(Unit* unit, bool (*resolve)(const char* name, int32_t* index), std::string* error);

}  // namespace vmasm
