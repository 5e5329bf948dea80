#include "http/queued_script_calls.h"

#include <vector>

#include "data/ds_core.h"
#include "data/ds_stack_queue.h"
#include "platform/threads.h"
#include "runtime/error.h"
#include "runtime/script.h"
#include "runtime/value.h"

namespace {

int32_t g_queueId = -1;

Mutex& CallsLock() {
  static Mutex* lock = new Mutex("comsrzlcallbacks");
  return *lock;
}

// The queue while it exists and holds a value; looked up afresh because a script may destroy it.
CDS_Queue* LiveQueue() {
  if (g_queueId < 0) return nullptr;
  auto* queue = static_cast<CDS_Queue*>(DsQueueTable.Get(g_queueId));
  return queue != nullptr && !queue->IsEmpty() ? queue : nullptr;
}

// The next value as a whole number of at least 0, -1 for anything else; the value is used up.
double TakeCount(RValue* value) {
  const bool ok = value->Kind() == VALUE_REAL && value->real >= 0;  // NaN fails too
  const double n = ok ? value->real : -1;
  Value_Free(value);
  return n;
}

void RunOne(int32_t script, int32_t argc) {
  std::vector<RValue> args(static_cast<size_t>(argc));
  for (RValue& a : args) {
    Value_Clear(&a);
    DsQueueDequeue(g_queueId, &a);
  }
  RValue result;
  Value_Clear(&result);
  Script_RunWithArgs(script, nullptr, nullptr, argc, &result, ScriptArguments{argc, args.data()});
  Value_Free(&result);
  if (g_ErrorState.pendingError) {
    const SharedString* text = g_ErrorState.pendingErrorText;
    Error_Report(text != nullptr && text->m_text != nullptr ? text->m_text : "", false);
    Error_SetPending(false);
  }
}

}  // namespace

void ScriptCallQueue_SetId(int32_t queueId) { g_queueId = queueId < 0 ? -1 : queueId; }
int32_t ScriptCallQueue_Id() { return g_queueId; }

void Platform_RunQueuedScriptCalls() {
  CallsLock().Lock();
  // Only what was queued when the drain began: a script that queues a call again waits for the
  // next step instead of holding this one forever.
  const CDS_Queue* first = LiveQueue();
  int64_t budget = first != nullptr ? first->GetCount() : 0;
  while (budget > 0) {
    CDS_Queue* queue = LiveQueue();
    if (queue == nullptr) break;
    RValue value;
    Value_Clear(&value);
    DsQueueDequeue(g_queueId, &value);
    --budget;
    const double index = TakeCount(&value);
    if (index < 0) continue;
    if ((queue = LiveQueue()) == nullptr) break;  // an index without its count
    Value_Clear(&value);
    DsQueueDequeue(g_queueId, &value);
    --budget;
    const double count = TakeCount(&value);
    // Checked before anything is taken or made: the count never exceeds what is queued.
    const int32_t left = queue->GetCount();
    const bool countFits = count >= 0 && count <= left;
    const int32_t argc = countFits ? static_cast<int32_t>(count) : (count < 0 ? 0 : left);
    const int32_t script = index < 2147483647.0 ? static_cast<int32_t>(index) : -1;
    budget -= argc;
    if (!countFits || !Script_IsValid(script)) {
      for (int32_t i = 0; i < argc; ++i) queue->Dequeue();
      continue;
    }
    RunOne(script, argc);
  }
  CallsLock().Unlock();
}
