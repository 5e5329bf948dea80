// The timeline builtins and the timelines' resource rows.
#include "world/timeline.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/chunk_image.h"
#include "world/object_type.h"
#include "runtime/asset_table.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------------------------
// Builtins

namespace {

RZL_BUILTIN(F_TimelineExists) {
  Result_Real(result, TimeLine_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

RZL_BUILTIN(F_TimelineName) {
  Result_Text(result, TimeLine_NameOf(Arg_GetInt32(args, 0)));
}

RZL_BUILTIN(F_TimelineAdd) { Result_Real(result, TimeLine_Add()); }

RZL_BUILTIN(F_TimelineDelete) {
  if (TimeLine_Delete(Arg_GetInt32(args, 0))) {
    Result_Real(result, 1);
    return;
  }
  // A missing timeline is reported and answered with 0. The moment builtins below ignore one
  // silently.
  Error_Report("Trying to delete non-existing timeline.", false);
  Result_Real(result, 0);
}

// Nothing happens either when the timeline has no moment at exactly this step.
RZL_BUILTIN(F_TimelineMomentClear) {
  if (CTimeLine* tl = TimeLine_Data(Arg_GetInt32(args, 0))) tl->ClearMoment(Arg_GetInt32(args, 1));
}

// Empties the timeline but leaves it in the table, so its index still works and its size becomes
// 0.
RZL_BUILTIN(F_TimelineClear) {
  if (CTimeLine* tl = TimeLine_Data(Arg_GetInt32(args, 0))) tl->Clear();
}

// Only logs a line; no moment is added.
RZL_BUILTIN(F_TimelineMomentAdd) {
  DebugConsole.Output("timeline_moment_add :: deprecated function\n");
}

RZL_BUILTIN(F_TimelineMomentAddScript) {
  CTimeLine* tl = TimeLine_Data(Arg_GetInt32(args, 0));
  if (tl == nullptr) return;
  const int32_t step = Arg_GetInt32(args, 1);
  const int32_t script = Arg_GetInt32(args, 2);
  // The two methods complement each other: adding ignores a step that exists, and setting ignores
  // one that does not. Choosing by FindMoment makes the call insert or replace.
  if (tl->FindMoment(step) < 0) {
    tl->AddMomentScript(step, script);
  } else {
    tl->SetMomentScript(step, script);
  }
}

RZL_BUILTIN(F_TimelineSize) {
  const CTimeLine* tl = TimeLine_Data(Arg_GetInt32(args, 0));
  // -1 tells a missing timeline from an empty one, which gives 0.
  Result_Real(result, tl != nullptr ? tl->GetMomentCount() : -1);
}

RZL_BUILTIN(F_TimelineMaxMoment) {
  const CTimeLine* tl = TimeLine_Data(Arg_GetInt32(args, 0));
  if (tl == nullptr) {
    Result_Real(result, -1);
    return;
  }
  // Steps are sorted, so the last moment has the greatest: 10, 20, 30 give 30. An empty timeline
  // gives 0, the same as one whose only moment is at step 0.
  Result_Real(result, tl->GetMomentCount() > 0 ? tl->GetMomentTime(tl->GetMomentCount() - 1) : 0);
}

}  // namespace

void TimeLine_AddResourceRows() {
  // Two names share F_TimelineName. The first number of a row must cover the arguments its
  // function reads: timeline_moment_add_script reads indexes 0 to 2 and has 3.
  static const BuiltinRow kRows[] = {
      {"timeline_name", F_TimelineName, 1, 0},
      {"timeline_exists", F_TimelineExists, 1, 0},
      {"timeline_get_name", F_TimelineName, 1, 0},
      {"timeline_add", F_TimelineAdd, 0, 1},
      {"timeline_delete", F_TimelineDelete, 1, 1},
      {"timeline_moment_clear", F_TimelineMomentClear, 2, 1},
      {"timeline_clear", F_TimelineClear, 1, 1},
      {"timeline_moment_add", F_TimelineMomentAdd, 3, 1},
      {"timeline_moment_add_script", F_TimelineMomentAddScript, 3, 1},
      {"timeline_size", F_TimelineSize, 1, 1},
      {"timeline_max_moment", F_TimelineMaxMoment, 1, 1},
  };
  Builtin_AddRows(kRows);
}
