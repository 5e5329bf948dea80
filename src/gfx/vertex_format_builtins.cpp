// vertex_format_begin, the vertex_format_add_* adders, vertex_format_end and vertex_format_delete.
#include <cstdio>

#include "gfx/vertex_format.h"
#include "runtime/builtin_kit.h"
#include "runtime/error.h"

namespace {

// Every adder refuses without a format under construction and after the 32nd element.
bool CanAdd(const char* name) {
  char text[128];
  if (VertexFormat_Building() == nullptr) {
    // Both messages go through snprintf with the buffer's size, so an overlong name is cut short
    // instead of written past the end.
    std::snprintf(text, sizeof text, "%s(): haven't started a new format.", name);
    Error_Report(text, false);
    return false;
  }
  // A next bit of 0 means that the element bits are used up. This is asked only once a format is
  // known to be under construction.
  if (VertexFormat_NextBit() == 0) {
    std::snprintf(text, sizeof text, "%s(): Too many elements", name);
    Error_Report(text, false);
    return false;
  }
  return true;
}

// A refused element is dropped and the format under construction stays as it was, so the script
// can still end it with the elements it has.
void Add(const char* name, int32_t type, int32_t usage) {
  if (CanAdd(name)) VertexFormat_AddBuildingElement(type, usage);
}

RZL_BUILTIN(F_VertexFormatBegin) {
  // The result is -1 on every path, success included; the script gets the format's id from
  // vertex_format_end.
  Result_Real(result, -1);
  if (argc != 0) {
    Error_Report("vertex_format_begin(): Illegal argument count", false);
    return;
  }
  if (!VertexFormat_Begin()) {
    Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.", false);
  }
}

// The two numbers are the element's type and usage: both positions share usage 1 and differ only
// in type, 2 against 3.
RZL_BUILTIN(F_VertexFormatAddPosition) { Add("vertex_format_add_position", 2, 1); }
RZL_BUILTIN(F_VertexFormatAddPosition3D) { Add("vertex_format_add_position_3d", 3, 1); }
RZL_BUILTIN(F_VertexFormatAddNormal) { Add("vertex_format_add_normal", 3, 3); }
RZL_BUILTIN(F_VertexFormatAddColour) { Add("vertex_format_add_colour", 5, 2); }
RZL_BUILTIN(F_VertexFormatAddTexcoord) { Add("vertex_format_add_textcoord", 2, 4); }

RZL_BUILTIN(F_VertexFormatAddCustom) {
  const int32_t type = Arg_GetInt32(args, 0);
  const int32_t usage = Arg_GetInt32(args, 1);
  // Types 1 to 6 and usages 1 to 14 pass, both ends included. These checks run before Add, so a
  // bad number is reported even when no format has been started.
  if (type < 1 || type > 6) {
    Error_Report("vertex_format_add_custom(): illegal types", false);
    return;
  }
  if (usage < 1 || usage > 14) {
    Error_Report("vertex_format_add_custom(): illegal usage", false);
    return;
  }
  // Refused like the fixed adders rather than added to nothing or past the 32 element bits.
  Add("vertex_format_add_custom", type, usage);
}

RZL_BUILTIN(F_VertexFormatEnd) {
  const int32_t id = VertexFormat_End();
  // A negative id means there was nothing to end; the result is then not written here.
  if (id < 0) {
    Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.", false);
    return;
  }
  Result_Real(result, id);
}

RZL_BUILTIN(F_VertexFormatDelete) { VertexFormat_Delete(static_cast<int32_t>(Arg_GetUInt32(args, 0))); }

// Alternative spellings share one function, so an error names the same spelling whichever one the
// script called. The first number matches the arguments a function reads, 2 for custom and 1 for
// delete.
constexpr BuiltinRow kRows[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0, 0},
    {"vertex_format_add_color", F_VertexFormatAddColour, 0, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0, 0},
    {"vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2, 0},
    {"vertex_format_end", F_VertexFormatEnd, 0, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1, 0},
};

}  // namespace

void VertexFormat_RegisterFunctions() { Builtin_AddRows(kRows); }
