// The compiled with-statement: With_Begin collects the target's instances once, With_Next hands
// them out, With_End restores self and other. WithIterator walks a with-target in place for the
// builtins and the interpreter.
#pragma once
#include <cstdint>

class CInstance;
class ObjectType;
struct InstanceListNode;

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

// Iteration over a with-target for runner builtins and the interpreter. It does not skip destroyed
// or deactivated instances; callers test those flags.
struct WithIterator {
  InstanceListNode* node;
  CInstance* roomCursor;
  CInstance* instance;
  ObjectType* object;
  CInstance* single;
  int32_t target;
  int32_t mode;
  int32_t arrayIndex;
  bool includeDeactivated;
};
void WithIterator_Init(WithIterator* it, int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
CInstance* WithIterator_NextInstance(WithIterator* it);
void WithIterator_Next(WithIterator* it);
