// Script calls queued as values in a ds_queue: for each call the script index, the argument count n
// and n argument values. The step's asynchronous pump drains the queue first and runs each call
// directly. Nothing in the program makes the queue; a service that queues calls sets its id.
#pragma once
#include <cstdint>

// -1 (the start) means no queue.
void ScriptCallQueue_SetId(int32_t queueId);
int32_t ScriptCallQueue_Id();

// Runs the calls queued when it starts, in order (calls their scripts queue wait for the next drain). A value that is not a number of at least 0 where an index is due
// is skipped. A call naming no script of the table, or whose count is not a number of at least 0,
// is dropped with its arguments; a count beyond the values queued drops the rest of the queue. A
// script's error is reported without ending the game and the drain goes on.
void Platform_RunQueuedScriptCalls();
