// Watch expressions and breakpoint conditions: bytecode the debugger compiled, with the places
// where the runner writes the ids of the variables and functions it names and the string pushes it
// makes. Every place is checked before anything is written, the patched code is prepared and
// checked like any unit, and it runs with errors captured: any failure reads "Unable to evaluate".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class DebugRequest;
class IBuffer;
struct RValue;

struct DebugExpression {
  struct VariableSite {
    std::string name;
    uint32_t scope;
    uint32_t offset;
  };
  struct FunctionSite {
    std::string name;
    uint32_t offset;
  };
  std::vector<uint8_t> code;
  std::vector<VariableSite> variables;
  std::vector<FunctionSite> functions;
  std::vector<std::string> strings;
  std::vector<uint32_t> stringPushes;
};

// Reads one expression from the request's position; false when the request claims more than it
// holds (nothing is then kept).
bool Debug_ReadExpression(DebugRequest* request, DebugExpression* expression);
// Checks every site, then writes the ids and the string pushes into the expression's code. False,
// with the code left as it was, when a site lies outside the code, off a 4-byte boundary or not on
// an instruction that has room for it.
bool Debug_ResolveExpression(DebugExpression* expression);
// Resolves and runs; the result (owned by the caller, replaced) is the value the code leaves, or
// the string "Unable to evaluate" (the answer is then false).
bool Debug_EvaluateWatch(DebugExpression* expression, RValue* result);
// Reads, resolves and runs one expression (breakpoint conditions); a failure leaves the pending
// error flag set for the caller, which clears it.
void Debug_EvaluateExpression(RValue* result, DebugRequest* request);

// A breakpoint's condition as the debugger sent it: true to stop (a value above 0.5, or a failure to
// evaluate). The caller clears the pending error.
bool Debug_ConditionHolds(const uint8_t* expression, int32_t length);

// Command 10: u32 n, then n {u32 watch id, expression}; replies u32 n, then each id and its value.
// A request that claims more than it holds answers as an empty one.
void Debug_SendWatches(IBuffer* reply, DebugRequest* request);

// The instance that stands for self and other while no script runs (made on first use).
CInstance* Debug_NeutralInstance();
void Debug_FreeNeutralInstance();
