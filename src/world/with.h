// The compiled with-statement: With_Begin collects the target's instances once, With_Next hands
// them out, With_End restores self and other. It lives with the runner because it walks instances,
// object lists and the running room.
#pragma once
#include <cstdint>

class CInstance;
class ObjectType;

struct WithState {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** array;   // first entry null; null when none was made
  CInstance** cursor;  // one past the next entry to hand out
};

// The number of instances (-1 for targets -4, -5 and -7); the first instance becomes self.
int32_t With_Begin(WithState* state, CInstance** self, CInstance** other, int32_t target);
bool With_Next(WithState* state, CInstance** self);
void With_End(WithState* state, CInstance** self, CInstance** other);

int32_t With_CollectObject(WithState* state, CInstance** self, CInstance** other, int32_t objectIndex);
void With_AddObjectInstances(ObjectType* object);
void With_AddChangedInstances(ObjectType* object);
void With_AddActivatedInstances(ObjectType* object);

struct IntList {
  int32_t* items;
  int32_t capacity;
  int32_t count;
};
int32_t IntList_Get(const IntList* list, int32_t index);
