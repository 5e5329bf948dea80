/*
 * Runs the stack and queue built-ins by their script names and checks values, sizes and id errors.
 * Each test creates its structures, keeps the returned id and passes it to the later calls; where
 * the storage layout matters, the fixture looks up the object behind the id for its capacity, head
 * or tail. TakeError clears the report it returns, so an expected empty text covers the calls
 * since the previous take.
 */
#include <gtest/gtest.h>

#include <cstdarg>

#include "data/ds_stack_queue.h"
#include "data/ds_test_support.h"

using namespace dst;

namespace {

class DsStackQueueTest : public DsTest {
 protected:
  CDS_Stack* Stack(int32_t id) { return static_cast<CDS_Stack*>(DsStackTable.Get(id)); }
  CDS_Queue* Queue(int32_t id) { return static_cast<CDS_Queue*>(DsQueueTable.Get(id)); }
};

TEST_F(DsStackQueueTest, StackIsLastInFirstOut) {
  const int32_t s = Call("ds_stack_create").Id();
  // Values given in one call are pushed left to right, so 3 ends on top and comes off first.
  Call("ds_stack_push", {N(s), N(1), N(2), N(3)});
  EXPECT_EQ(Call("ds_stack_pop", {N(s)}).Real(), 3);
  EXPECT_EQ(Call("ds_stack_top", {N(s)}).Real(), 2);
  EXPECT_EQ(Call("ds_stack_size", {N(s)}).Real(), 2);
  EXPECT_EQ(Call("ds_stack_empty", {N(s)}).Real(), 0);
  Call("ds_stack_pop", {N(s)});
  Call("ds_stack_pop", {N(s)});
  // Three values went in and three are out, so this pop meets an empty stack: it gives undefined
  // and, as the empty error text below shows, reports nothing.
  EXPECT_TRUE(Call("ds_stack_pop", {N(s)}).IsUndefined());
  EXPECT_TRUE(Call("ds_stack_top", {N(s)}).IsUndefined());
  EXPECT_EQ(Call("ds_stack_empty", {N(s)}).Real(), 1);
  EXPECT_EQ(TakeError(), "");

  const int32_t g = Call("ds_stack_create").Id();
  // Sixteen values fill the capacity of 16 exactly; the 17th push makes it grow, and it doubles to
  // 32.
  for (int i = 0; i < 16; ++i) Call("ds_stack_push", {N(g), N(i)});
  EXPECT_EQ(Stack(g)->GetCapacity(), 16);
  Call("ds_stack_push", {N(g), N(16)});
  EXPECT_EQ(Stack(g)->GetCapacity(), 32);

  // Pushing with only the id is an id error.
  Call("ds_stack_push", {N(s)});
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsStackQueueTest, StackCopies) {
  const int32_t a = Call("ds_stack_create").Id();
  const int32_t b = Call("ds_stack_create").Id();
  Call("ds_stack_push", {N(b), S("x"), S("y"), N(3), N(4), N(5)});
  Call("ds_stack_copy", {N(b), N(a)});  // an empty stack copied over five values
  EXPECT_EQ(Call("ds_stack_size", {N(b)}).Real(), 0);
  Call("ds_stack_push", {N(a), S("p"), S("q")});
  Call("ds_stack_copy", {N(b), N(a)});
  // Copying a stack onto itself must keep its values. A copy that emptied the target before
  // reading the source would lose p and q here.
  Call("ds_stack_copy", {N(b), N(b)});
  Call("ds_stack_copy", {N(b), N(b)});
  EXPECT_EQ(Call("ds_stack_pop", {N(b)}).Text(), "q");
  EXPECT_EQ(Call("ds_stack_pop", {N(b)}).Text(), "p");
  EXPECT_EQ(Call("ds_stack_pop", {N(a)}).Text(), "q");
  Call("ds_stack_destroy", {N(a)});
  EXPECT_EQ(TakeError(), "");
  Call("ds_stack_destroy", {N(a)});
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsStackQueueTest, QueueCompactsOnlyFarFromItsStart) {
  struct Case {
    int enqueued;
    int dequeued;
    int head;
    int tail;
  };
  // The rows fit one rule: after a dequeue the values move to slot 0 once head is above 16 and
  // also above half of tail. With 40 enqueued that half is 20, so a head of 17 stays and 21 moves,
  // leaving tail at 40 - 21 = 19.
  const Case cases[] = {
      {20, 17, 0, 3},    // the 17th dequeue compacts
      {20, 16, 16, 20},  // not yet: head must pass 16
      {40, 17, 17, 40},  // 17 is not above 20
      {40, 21, 0, 19},   // the 21st compacts, 19 values at slots 0..18
      {10, 10, 10, 10},  // empty without compacting
  };
  for (const Case& c : cases) {
    const int32_t q = Call("ds_queue_create").Id();
    for (int i = 0; i < c.enqueued; ++i) Call("ds_queue_enqueue", {N(q), N(i)});
    for (int i = 0; i < c.dequeued; ++i) EXPECT_EQ(Call("ds_queue_dequeue", {N(q)}).Real(), i);
    EXPECT_EQ(Queue(q)->GetHead(), c.head) << c.enqueued << "/" << c.dequeued;
    EXPECT_EQ(Queue(q)->GetTail(), c.tail) << c.enqueued << "/" << c.dequeued;
    EXPECT_EQ(Call("ds_queue_size", {N(q)}).Real(), c.enqueued - c.dequeued);
    if (c.enqueued > c.dequeued) {
      EXPECT_EQ(Call("ds_queue_head", {N(q)}).Real(), c.dequeued);
      EXPECT_EQ(Call("ds_queue_tail", {N(q)}).Real(), c.enqueued - 1);
    }
    Call("ds_queue_destroy", {N(q)});
  }
  const int32_t q = Call("ds_queue_create").Id();
  for (int i = 0; i < 10; ++i) Call("ds_queue_enqueue", {N(q), N(i)});
  for (int i = 0; i < 10; ++i) Call("ds_queue_dequeue", {N(q)});
  Call("ds_queue_enqueue", {N(q), S("next")});
  EXPECT_EQ(Queue(q)->GetTail(), 11);  // the next enqueue writes slot 10
  EXPECT_EQ(Call("ds_queue_dequeue", {N(q)}).Text(), "next");
  EXPECT_TRUE(Call("ds_queue_dequeue", {N(q)}).IsUndefined());
  EXPECT_TRUE(Call("ds_queue_head", {N(q)}).IsUndefined());
  EXPECT_TRUE(Call("ds_queue_tail", {N(q)}).IsUndefined());
  // Enqueue with only the id does nothing, even for a bad id.
  Call("ds_queue_enqueue", {N(77)});
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsStackQueueTest, QueueCopiesAndClears) {
  const int32_t a = Call("ds_queue_create").Id();
  for (int i = 0; i < 16; ++i) Call("ds_queue_enqueue", {N(a), S(std::to_string(i).c_str())});
  const int32_t b = Call("ds_queue_create").Id();
  // These three values must vanish in the copy: the first dequeue from b has to give the text 0,
  // not the number 1.
  Call("ds_queue_enqueue", {N(b), N(1), N(2), N(3)});
  Call("ds_queue_copy", {N(b), N(a)});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Call("ds_queue_dequeue", {N(b)}).Text(), std::to_string(i));
  EXPECT_EQ(Call("ds_queue_size", {N(a)}).Real(), 16);
  Call("ds_queue_clear", {N(a)});
  EXPECT_EQ(Call("ds_queue_size", {N(a)}).Real(), 0);
  EXPECT_EQ(Call("ds_queue_write", {N(a)}).Text(), "CA000000000000000000000000000000");
  Call("ds_queue_enqueue", {N(a), N(9)});
  EXPECT_EQ(Call("ds_queue_dequeue", {N(a)}).Real(), 9);
  Call("ds_queue_destroy", {N(a)});
  Call("ds_queue_destroy", {N(a)});
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsStackQueueTest, RunnerQueueHelpers) {
  const int32_t q = Ds_QueueCreate();
  int marker = 0;
  // The count 2 covers two pairs of a real and a pointer. A null pointer makes the entry a real,
  // here 7.5; a non-null one makes it a pointer value and its 0.0 is not used.
  Ds_QueueEnqueue(q, 2, 7.5, static_cast<void*>(nullptr), 0.0, static_cast<void*>(&marker));
  // A negative id and a count of zero are both ignored without an error, so the size stays 2.
  Ds_QueueEnqueue(-1, 1, 1.0, static_cast<void*>(nullptr));
  Ds_QueueEnqueue(q, 0);
  EXPECT_EQ(DsQueueSize(q), 2);
  EXPECT_EQ(DsQueueSize(-3), 0);
  RValue out = U();
  DsQueueDequeue(q, &out);
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 7.5);
  DsQueueDequeue(q, &out);
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.ptr, &marker);
  DsQueueClear(q);
  EXPECT_EQ(DsQueueSize(q), 0);
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
