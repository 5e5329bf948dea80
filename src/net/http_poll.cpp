#include "net/async_requests.h"

// No HTTP worker threads run yet: nothing finishes between steps. The HTTP requests replace this
// with the check of their workers.
void HTTP_PollThreads() {}
