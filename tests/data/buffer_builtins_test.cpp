/*
 * Calls the buffer builtins by name and checks their results, their error reports and the bytes
 * they leave behind. The fixture replaces the global file, request and vertex buffer hooks: files
 * live in two in-memory maps, one for the save area and one for the program folder, and vertex
 * data comes from a small constant array. Asynchronous saves and loads wait in g_submitted until a
 * test calls RunSubmitted, which processes them in order and appends their events to g_delivered.
 * SetUp empties the buffers, maps and events, so ids start at 0 in each test, and TearDown puts
 * the saved hooks back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_async.h"
#include "data/buffer_file.h"
#include "data/buffer_file_double.h"
#include "runtime/gfx_interface.h"
#include "data/buffer_table.h"
#include "data/ds_builders.h"
#include "data/ds_test_support.h"
#include "runtime/memory_manager.h"
#include "runtime/http_interface.h"
#include "support/script_error_catcher.h"

namespace {

using dst::B;
using dst::Call;
using dst::N;
using dst::S;
using dst::TakeError;
using dst::U;

// An in-memory file store behind the file hooks: the save area, and names that the program folder
// holds.
std::map<std::string, std::string> g_saveArea;
std::map<std::string, std::string> g_bundle;
// While true, the write hook fails before it stores anything, so older contents under that name
// stay.
bool g_failWrites = false;

// The extra byte means an empty file still asks for a block of at least one byte; the reported
// length leaves it out.
uint8_t* BlockOf(const std::string& bytes, int64_t* length) {
  auto* block = static_cast<uint8_t*>(MemoryManager::Allocate(bytes.size() + 1, __FILE__, __LINE__, true));
  std::memcpy(block, bytes.data(), bytes.size());
  *length = static_cast<int64_t>(bytes.size());
  return block;
}

// The entries are positional and must follow the field order of BufferFileHooks: exists in the
// save area, exists in the program folder, read from each in the same order, write, and a last
// hook that does nothing here.
const BufferFileHooks kStoreHooks = {
    [](const char* n) { return g_saveArea.count(n) != 0; },
    [](const char* n) { return g_bundle.count(n) != 0; },
    [](const char* n, int64_t* length) -> uint8_t* {
      // find is used because operator[] would create an empty file for a missing name. A missing
      // file gives null and leaves the length unset.
      auto it = g_saveArea.find(n);
      return it == g_saveArea.end() ? nullptr : BlockOf(it->second, length);
    },
    [](const char* n, int64_t* length) -> uint8_t* {
      auto it = g_bundle.find(n);
      return it == g_bundle.end() ? nullptr : BlockOf(it->second, length);
    },
    [](const char* n, const void* bytes, int64_t length) {
      if (g_failWrites) return false;
      g_saveArea[n] = std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
      return true;
    },
    [](const char*) {},
};

// Events of the asynchronous pump: {map's "id", "status", "error"} of each event 72.
struct Delivered {
  int32_t event;
  double id, status, error;
};
std::vector<Delivered> g_delivered;

double MapReal(int32_t map, const char* key) { return Call("ds_map_find_value", {N(map), S(key)}).Real(); }

// The request list as far as these tests need it: started requests wait here in order.
std::vector<AsyncSaveLoadRequest*> g_submitted;
// Not reset between tests, so a request's id depends on what ran before; tests compare with the id
// the builtin returned, not with a fixed number.
int32_t g_nextSubmitted = 0;

// The list owns the request from here on: RunSubmitted deletes it after processing, or TearDown
// does if it was not run.
int32_t Submit(AsyncSaveLoadRequest* request) {
  g_submitted.push_back(request);
  return g_nextSubmitted++;
}

// Runs every waiting request and records its event.
void RunSubmitted() {
  for (AsyncSaveLoadRequest* request : g_submitted) {
    AsyncSaveLoad_Process(request);
    int32_t map = -1;
    const int32_t event = AsyncSaveLoad_Result(request, &map);
    // The values are copied out before the map is destroyed, since reading them goes through the
    // map's id.
    g_delivered.push_back({event, MapReal(map, "id"), MapReal(map, "status"), MapReal(map, "error")});
    DsMap_DestroyById(map);
    AsyncSaveLoad_Delete(request);
  }
  // The pointers are dangling after the loop; leaving them would make a second run, or TearDown,
  // use deleted requests.
  g_submitted.clear();
}

// Vertex buffers of a fake graphics layer: 1 holds three 4-byte vertices, 2 is frozen, 3 is empty.
const uint8_t kVertices[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
// Other ids answer false, as a missing vertex buffer. Id 3 keeps the data pointer and size but
// reports a count of 0, so emptiness is judged by the vertex count.
bool FakeVertexBuffer(int32_t id, VertexBufferView* view) {
  if (id < 1 || id > 3) return false;
  *view = {kVertices, sizeof kVertices, id == 3 ? 0 : 3, 4, id == 2, true};
  return true;
}

// The hooks are process-wide globals, so they are saved before they are replaced. Their copies
// must be taken first in SetUp, or TearDown would restore the test's own hooks.
class BufferBuiltins : public dst::DsTest {
 protected:
  static void SetUpTestSuite() {
    dst::DsTest::SetUpTestSuite();
    // Registration happens once per process, because gtest can run the suite set-up again when
    // tests are repeated.
    static bool registered = false;
    if (!registered) {
      Buffer_RegisterFunctions();
      registered = true;
    }
  }
  void SetUp() override {
    dst::DsTest::SetUp();
    savedFiles_ = g_BufferFileDouble;
    savedHttp_ = g_Http;
    savedGraphics_ = g_Gfx;
    g_BufferFileDouble = kStoreHooks;
    g_Http.asyncSubmitSaveLoad = &Submit;
    g_Gfx.vertexBufferView = FakeVertexBuffer;
    g_saveArea.clear();
    g_bundle.clear();
    g_failWrites = false;
    g_delivered.clear();
    Buffer_FreeAll();
    BufferAsync_Reset();
  }
  void TearDown() override {
    BufferAsync_Reset();
    Buffer_FreeAll();
    g_BufferFileDouble = savedFiles_;
    for (AsyncSaveLoadRequest* request : g_submitted) AsyncSaveLoad_Delete(request);
    g_submitted.clear();
    g_Http = savedHttp_;
    g_Gfx = savedGraphics_;
    dst::DsTest::TearDown();
  }

  // Returns the new buffer's id, or -1 when the builtin refuses the arguments.
  static int32_t Create(int32_t size, int32_t type, int32_t alignment = 1) {
    return Call("buffer_create", {N(size), N(type), N(alignment)}).Id();
  }

  BufferFileHooks savedFiles_;
  HttpInterface savedHttp_;
  GfxInterface savedGraphics_;
};

// Takes the pending report away as it checks it, so a second call for the same report finds
// nothing.
bool Reported(const char* text) { return TakeError().find(text) != std::string::npos; }

TEST_F(BufferBuiltins, TableGrowsByDoublingAndReusesTheLowestSlot) {
  // Ids are handed out in order from 0. The 33rd buffer no longer fits 32 slots, so the capacity
  // becomes 64.
  for (int i = 0; i < 33; ++i) ASSERT_EQ(Create(4, kBufferFixed), i);
  EXPECT_EQ(BufferTable.capacity, 64);
  Call("buffer_delete", {N(5)});
  EXPECT_FALSE(Call("buffer_exists", {N(5)}).Real());
  EXPECT_EQ(Create(4, kBufferGrow), 5);
  EXPECT_EQ(Call("buffer_get_type", {N(5)}).Real(), kBufferGrow);
  // Freeing everything empties the slots but keeps the capacity, and the next id is 0 again.
  Buffer_FreeAll();
  EXPECT_EQ(BufferTable.capacity, 64);
  EXPECT_EQ(Create(1, kBufferFixed), 0);
}

TEST_F(BufferBuiltins, CreateChecksItsArguments) {
  EXPECT_EQ(Create(0, kBufferFixed), -1);
  EXPECT_TRUE(Reported("buffer_create: Illegal size"));
  // The values just outside the accepted range of 1 to 1024.
  for (int32_t alignment : {0, 1025}) {
    EXPECT_EQ(Create(8, kBufferFixed, alignment), -1);
    EXPECT_TRUE(Reported("buffer_create: Illegal alignment size"));
  }
  const int32_t fast = Create(8, kBufferFast);
  EXPECT_EQ(Call("buffer_get_type", {N(fast)}).Real(), kBufferFast);
  // An alignment that is no power of two is raised to the next one: 300 becomes 512.
  EXPECT_EQ(Call("buffer_get_alignment", {N(Create(8, kBufferFixed, 300))}).Real(), 512);
  ScriptErrorCatcher catcher;
  // An unknown type raises a script error, which the catcher collects, unlike the size and
  // alignment reports above. The network constant exists but is refused like -1.
  for (int32_t type : {static_cast<int32_t>(kBufferNetwork), -1}) {
    EXPECT_EQ(Create(8, type), -1);
    EXPECT_NE(catcher.TakeOne().find("Unknown buffer type, should be one of buffer_fixed, buffer_grow"),
              std::string::npos);
  }
}

TEST_F(BufferBuiltins, BadIdsGiveTheDefaultAndTheirReport) {
  // Gives id 0 to the buffer_copy rows, so just one side of each copy is bad. Ids 7, 9, 64 and -1
  // name no buffer.
  Create(4, kBufferFixed);
  const struct {
    // A function instead of a ready list, so the values are built afresh for each call.
    const char* builtin;
    std::vector<RValue> (*args)();
    double result;  // NAN: undefined
    const char* report;  // null: none
  } kCases[] = {
      {"buffer_write", [] { return std::vector<RValue>{N(7), N(kBufferU8), N(1)}; }, -1, "Illegal Buffer Index"},
      {"buffer_read", [] { return std::vector<RValue>{N(7), N(kBufferU8)}; }, 0, "Illegal Buffer Index"},
      {"buffer_seek", [] { return std::vector<RValue>{N(-1), N(0), N(0)}; }, -1, "Illegal Buffer Index"},
      {"buffer_tell", [] { return std::vector<RValue>{N(64)}; }, -1, "Illegal Buffer Index"},
      {"buffer_get_size", [] { return std::vector<RValue>{N(7)}; }, -1, "Illegal Buffer Index"},
      {"buffer_get_type", [] { return std::vector<RValue>{N(7)}; }, -1, nullptr},
      {"buffer_get_alignment", [] { return std::vector<RValue>{N(7)}; }, -1, nullptr},
      {"buffer_get_type", [] { return std::vector<RValue>{U()}; }, -1, nullptr},
      {"buffer_get_alignment", [] { return std::vector<RValue>{dst::OfKind(VALUE_PTR)}; }, -1, nullptr},
      {"buffer_exists", [] { return std::vector<RValue>{N(7)}; }, 0, nullptr},
      {"buffer_exists", [] { return std::vector<RValue>{U()}; }, 0, nullptr},
      {"buffer_delete", [] { return std::vector<RValue>{N(7)}; }, NAN, nullptr},
      {"buffer_get_address", [] { return std::vector<RValue>{N(7)}; }, NAN, "buffer_get_address: Illegal Buffer Index"},
      {"buffer_copy", [] { return std::vector<RValue>{N(0), N(0), N(1), N(9), N(0)}; }, 0,
       "Illegal Source Buffer Index"},
      {"buffer_copy", [] { return std::vector<RValue>{N(9), N(0), N(1), N(0), N(0)}; }, 0,
       "Illegal Source Buffer Index"},
      {"buffer_md5", [] { return std::vector<RValue>{N(7), N(0), N(-1)}; }, NAN, "Illegal Buffer Index"},
      {"buffer_peek", [] { return std::vector<RValue>{N(7), N(0), N(kBufferU8)}; }, NAN, "Illegal Buffer Index"},
  };
  for (const auto& c : kCases) {
    // Drops any report left by the row before, so the one read after the call belongs to this row.
    TakeError();
    dst::Result r = Call(c.builtin, c.args());
    // NaN is unequal to itself, so the marker for undefined has to be tested with isnan, not
    // compared.
    if (std::isnan(c.result)) {
      EXPECT_TRUE(r.IsUndefined()) << c.builtin;
    } else {
      EXPECT_EQ(r.Real(), c.result) << c.builtin;
    }
    const std::string report = TakeError();
    if (c.report == nullptr) {
      EXPECT_EQ(report, "") << c.builtin;
    } else {
      EXPECT_NE(report.find(c.report), std::string::npos) << c.builtin << ": " << report;
    }
  }
}

TEST_F(BufferBuiltins, ReadsAndDeletesReportWhatTheyRefuse) {
  const int32_t id = Create(2, kBufferFixed);
  // Position 2 is the end of a 2-byte buffer, so even a one-byte read would run past it. The read
  // reports this and gives 0; the peek at the same offset gives a real with no report.
  Call("buffer_seek", {N(id), N(0), N(2)});
  dst::Result r = Call("buffer_read", {N(id), N(kBufferU8)});
  EXPECT_EQ(r.Real(), 0);
  EXPECT_TRUE(Reported("Attempting to read from outside the buffer, returning 0"));
  dst::Result peek = Call("buffer_peek", {N(id), N(2), N(kBufferU8)});
  EXPECT_EQ(peek.Kind(), VALUE_REAL);
  EXPECT_EQ(TakeError(), "");
  // A buffer in use stays.
  Buffer_Get(id)->useCount = 1;
  Call("buffer_delete", {N(id)});
  EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
  EXPECT_TRUE(Call("buffer_exists", {N(id)}).Real());
  // Deletion is refused while the use count is above 0, so it is set back before the second
  // attempt.
  Buffer_Get(id)->useCount = 0;
  Call("buffer_delete", {N(id)});
  EXPECT_FALSE(Call("buffer_exists", {N(id)}).Real());
}

TEST_F(BufferBuiltins, StandardAndFastBuffersThroughTheBuiltins) {
  const int32_t standard = Create(8, kBufferGrow);
  const int32_t fast = Create(2, kBufferFast);
  // 513 is 0x0201 and is stored low byte first, so the one-byte read at position 0 further down
  // gives 1.
  EXPECT_EQ(Call("buffer_write", {N(standard), N(kBufferU16), N(513)}).Real(), 0);
  EXPECT_EQ(Call("buffer_tell", {N(standard)}).Real(), 2);
  // The fast buffer takes unsigned bytes and refuses the signed type. Its two bytes are then
  // filled by 5 and 6, and the third write finds no room.
  EXPECT_EQ(Call("buffer_write", {N(fast), N(kBufferS8), N(1)}).Real(), kBufferWrongType);
  EXPECT_EQ(Call("buffer_write", {N(fast), N(kBufferU8), N(5)}).Real(), 0);
  EXPECT_EQ(Call("buffer_write", {N(fast), N(kBufferU8), N(6)}).Real(), 0);
  EXPECT_EQ(Call("buffer_write", {N(fast), N(kBufferU8), N(7)}).Real(), kBufferNoRoom);
  Call("buffer_seek", {N(standard), N(0), N(0)});
  Call("buffer_seek", {N(fast), N(0), N(0)});
  dst::Result a = Call("buffer_read", {N(standard), N(kBufferU8)});
  dst::Result b = Call("buffer_read", {N(fast), N(kBufferU8)});
  // The same byte type comes back as an int32 from a standard buffer but as a real from a fast
  // one, so the two are checked through different members.
  EXPECT_EQ(a.Kind(), VALUE_INT32);
  EXPECT_EQ(a.v.v32, 1);
  EXPECT_EQ(b.Kind(), VALUE_REAL);
  EXPECT_EQ(b.Real(), 5);
  Call("buffer_seek", {N(fast), N(0), N(2)});
  EXPECT_EQ(Call("buffer_read", {N(fast), N(kBufferU8)}).Real(), 0);
  EXPECT_EQ(TakeError(), "");  // a fast buffer's failed read reports nothing
  // Poke, peek, fill and copy.
  Call("buffer_poke", {N(standard), N(4), N(kBufferU8), N(200)});
  EXPECT_EQ(Call("buffer_peek", {N(standard), N(4), N(kBufferU8)}).v.v32, 200);
  // A size of -1 fills to the end: from offset 6 of 8 bytes, that is bytes 6 and 7.
  Call("buffer_fill", {N(standard), N(6), N(kBufferU8), N(9), N(-1)});
  EXPECT_EQ(Call("buffer_peek", {N(standard), N(7), N(kBufferU8)}).v.v32, 9);
  EXPECT_EQ(Call("buffer_copy", {N(standard), N(4), N(1), N(standard), N(0)}).Real(), 0);
  EXPECT_TRUE(Reported("Source and Destination buffers can't be the same"));
  // The refused copy of byte 4, which holds 200, did not reach byte 0.
  EXPECT_EQ(Call("buffer_peek", {N(standard), N(0), N(kBufferU8)}).v.v32, 1);
  // Copies bytes 4 and 5, that is 200 and an untouched 0, over the 5 and 6 in the fast buffer.
  Call("buffer_copy", {N(standard), N(4), N(2), N(fast), N(0)});
  EXPECT_EQ(Call("buffer_peek", {N(fast), N(1), N(kBufferU8)}).Real(), 0);
  EXPECT_EQ(Call("buffer_peek", {N(fast), N(0), N(kBufferU8)}).Real(), 200);
  // Sizes, addresses and resizing.
  EXPECT_EQ(Call("buffer_sizeof", {N(kBufferF64)}).Real(), 8);
  // A string has no fixed size, so the answer is 0.
  EXPECT_EQ(Call("buffer_sizeof", {N(kBufferString)}).Real(), 0);
  dst::Result address = Call("buffer_get_address", {N(standard)});
  EXPECT_EQ(address.Kind(), VALUE_PTR);
  EXPECT_EQ(address.v.ptr, Buffer_Get(standard)->data);
  Call("buffer_resize", {N(standard), N(20)});
  EXPECT_EQ(Call("buffer_get_size", {N(standard)}).Real(), 20);
}

TEST_F(BufferBuiltins, Base64AndHashesOfBuffers) {
  dst::Result decoded = Call("buffer_base64_decode", {S("Zm9vYmFy")});
  const int32_t id = decoded.Id();
  ASSERT_GE(id, 0);
  EXPECT_EQ(Call("buffer_get_size", {N(id)}).Real(), 6);
  // Size -1 means up to the end, so encoding the whole buffer returns the text it was decoded
  // from.
  EXPECT_EQ(Call("buffer_base64_encode", {N(id), N(0), N(-1)}).Text(), "Zm9vYmFy");
  EXPECT_EQ(Call("buffer_md5", {N(id), N(0), N(-1)}).Text(), "3858f62230ac3c915f300c664312c63f");
  EXPECT_EQ(Call("buffer_sha1", {N(id), N(0), N(3)}).Text(), "0beec7b5ea3f0fdbc95d0dd47f3c5bc275da8a33");
  // The text decodes to two bytes, which replace bytes 4 and 5. They fit in the six bytes there,
  // so the size stays 6, and the encoding from offset 3 joins one old byte with the two new ones.
  Call("buffer_base64_decode_ext", {N(id), S("YWI="), N(4)});
  EXPECT_EQ(Call("buffer_base64_encode", {N(id), N(3), N(3)}).Text(), "YmFi");  // "bab"
  EXPECT_EQ(Call("buffer_get_size", {N(id)}).Real(), 6);
}

TEST_F(BufferBuiltins, SaveAndLoadGoThroughTheFileHooks) {
  const int32_t id = Create(4, kBufferFixed);
  // Stored low byte first, the number becomes the bytes 0x61 to 0x64, which spell "abcd" in the
  // saved file.
  Call("buffer_poke", {N(id), N(0), N(kBufferU32), N(0x64636261)});
  EXPECT_EQ(Call("buffer_save", {N(id), S("a.bin")}).Real(), 0);
  EXPECT_EQ(g_saveArea["a.bin"], "abcd");
  Call("buffer_save_ext", {N(id), S("b.bin"), N(1), N(2)});
  EXPECT_EQ(g_saveArea["b.bin"], "bc");
  // This name is in the program folder alone, so the load has to go on there after the save area
  // has no such file.
  g_bundle["c.bin"] = "XYZ";
  const int32_t loaded = Call("buffer_load", {S("c.bin")}).Id();
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Call("buffer_get_size", {N(loaded)}).Real(), 3);
  EXPECT_EQ(Call("buffer_get_type", {N(loaded)}).Real(), kBufferGrow);
  EXPECT_EQ(Call("buffer_load", {S("missing")}).Real(), -1);
  EXPECT_TRUE(Reported("Cannot load buffer file"));
  // Puts "bc" at offset 2, which makes the buffer "abbc".
  Call("buffer_load_ext", {N(id), S("b.bin"), N(2)});
  // Reads from offset 2 of "XYZ". Five bytes are asked for but one remains, so "Z" alone lands at
  // offset 0 and the result is "Zbbc".
  Call("buffer_load_partial", {N(id), S("c.bin"), N(2), N(5), N(0)});
  Call("buffer_save", {N(id), S("d.bin")});
  EXPECT_EQ(g_saveArea["d.bin"], "Zbbc");
}

TEST_F(BufferBuiltins, SurfacesAreRefusedWithoutAGraphicsLayer) {
  const int32_t id = Create(64, kBufferFixed);
  Call("buffer_get_surface", {N(id), N(0), N(0), N(0), N(0)});
  EXPECT_TRUE(Reported("Error in buffer_get_surface(): surface does not exist"));
  Call("buffer_set_surface", {N(id), N(0), N(0), N(0), N(0)});
  EXPECT_TRUE(Reported("Error in buffer_set_surface(): surface does not exist"));
}

TEST_F(BufferBuiltins, VertexBufferCopies) {
  const int32_t whole = Call("buffer_create_from_vertex_buffer", {N(1), N(kBufferFixed), N(1)}).Id();
  ASSERT_GE(whole, 0);
  EXPECT_EQ(Call("buffer_get_size", {N(whole)}).Real(), 12);
  // Vertices are 4 bytes each, so offset 8 is the first byte of the third one.
  EXPECT_EQ(Call("buffer_peek", {N(whole), N(8), N(kBufferU8)}).v.v32, 3);
  // The count is cut to the vertices that remain after the first.
  const int32_t part = Call("buffer_create_from_vertex_buffer_ext", {N(1), N(kBufferGrow), N(4), N(1), N(10)}).Id();
  ASSERT_GE(part, 0);
  // Starting at vertex 1 of 3 leaves two, so the 10 asked for become 2 * 4 = 8 bytes, and the
  // first byte is the second vertex's 2.
  EXPECT_EQ(Call("buffer_get_size", {N(part)}).Real(), 8);
  EXPECT_EQ(Call("buffer_peek", {N(part), N(0), N(kBufferU8)}).v.v32, 2);
  const int32_t grow = Create(1, kBufferGrow);
  // Copies vertex 2 to offset 3 of a 1-byte buffer, which has to grow to 3 + 4 = 7 bytes.
  Call("buffer_copy_from_vertex_buffer", {N(1), N(2), N(1), N(grow), N(3)});
  EXPECT_EQ(Call("buffer_get_size", {N(grow)}).Real(), 7);
  EXPECT_EQ(Call("buffer_peek", {N(grow), N(6), N(kBufferU8)}).v.v32, 3);

  // Vertex buffer 9 does not exist, 2 is frozen and 3 is empty. Start vertex 3 is the first index
  // past the last vertex, and alignment 2000 is above the limit of 1024.
  const struct {
    const char* builtin;
    std::vector<RValue> (*args)();
    const char* report;
  } kRefusals[] = {
      {"buffer_create_from_vertex_buffer", [] { return std::vector<RValue>{N(9), N(0), N(1)}; },
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer", [] { return std::vector<RValue>{N(2), N(0), N(1)}; },
       "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
      {"buffer_create_from_vertex_buffer", [] { return std::vector<RValue>{N(3), N(0), N(1)}; },
       "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer", [] { return std::vector<RValue>{N(1), N(0), N(2000)}; },
       "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer_ext", [] { return std::vector<RValue>{N(1), N(0), N(1), N(0), N(0)}; },
       "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_create_from_vertex_buffer_ext", [] { return std::vector<RValue>{N(1), N(0), N(1), N(3), N(1)}; },
       "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", [] { return std::vector<RValue>{N(9), N(0), N(1), N(0), N(0)}; },
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {"buffer_copy_from_vertex_buffer", [] { return std::vector<RValue>{N(1), N(-1), N(1), N(0), N(0)}; },
       "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", [] { return std::vector<RValue>{N(1), N(0), N(1), N(50), N(0)}; },
       "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
  };
  for (const auto& c : kRefusals) {
    TakeError();
    dst::Result r = Call(c.builtin, c.args());
    const std::string report = TakeError();
    EXPECT_NE(report.find(c.report), std::string::npos) << c.report << " / " << report;
  }
}

TEST_F(BufferBuiltins, AsyncSavesOutsideAGroupGoToTheDefaultFolder) {
  const int32_t id = Create(4, kBufferFixed);
  Call("buffer_poke", {N(id), N(0), N(kBufferU32), N(0x64636261)});
  // Offset 1 with size -1 saves from the second byte to the end, so "abcd" gives "bcd".
  const int32_t request = Call("buffer_save_async", {N(id), S("slot.sav"), N(1), N(-1)}).Id();
  ASSERT_GE(request, 0);
  // The bytes were taken when the save was asked for.
  Call("buffer_poke", {N(id), N(1), N(kBufferU8), N('Z')});
  RunSubmitted();
  EXPECT_EQ(g_saveArea["default/slot.sav"], "bcd");
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].event, 72);
  EXPECT_EQ(g_delivered[0].id, request);
  EXPECT_EQ(g_delivered[0].status, 1);
  EXPECT_EQ(g_delivered[0].error, 0);
  // A failed write turns the status to 0.
  g_failWrites = true;
  Call("buffer_save_async", {N(id), S("x"), N(0), N(-1)});
  RunSubmitted();
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[1].status, 0);
}

TEST_F(BufferBuiltins, AsyncGroupsAndLoads) {
  const int32_t id = Create(4, kBufferGrow);
  Call("buffer_async_group_begin", {S("progress")});
  // Inside a group a save answers -1 although it was accepted. The id comes from the group's end,
  // which starts both saves as one request, so a single event arrives for them.
  EXPECT_EQ(Call("buffer_save_async", {N(id), S("a"), N(0), N(2)}).Real(), -1);
  EXPECT_EQ(Call("buffer_save_async", {N(id), S("b"), N(0), N(1)}).Real(), -1);
  const int32_t request = Call("buffer_async_group_end").Id();
  ASSERT_GE(request, 0);
  RunSubmitted();
  EXPECT_EQ(g_saveArea.count("progress/a"), 1u);
  EXPECT_EQ(g_saveArea.count("progress/b"), 1u);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].id, request);
  EXPECT_EQ(g_delivered[0].status, 1);

  // Loads outside a group read "default/<name>" when it is there, else the plain name.
  g_saveArea["default/one"] = "ONE";
  g_saveArea["two"] = "TWO";
  // One fixed byte is enough as a target: the loads make the buffer larger, to hold "ONE" at
  // offset 0 and two bytes of "two" at offset 3.
  const int32_t target = Create(1, kBufferFixed);
  Call("buffer_load_async", {N(target), S("one"), N(0), N(-1)});
  Call("buffer_load_async", {N(target), S("two"), N(3), N(2)});
  RunSubmitted();
  ASSERT_EQ(g_delivered.size(), 3u);
  EXPECT_EQ(g_delivered[1].status, 1);
  EXPECT_EQ(g_delivered[2].status, 1);
  // The bytes carry no terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(target)->data), 5), "ONETW");
  // A buffer deleted before its load runs, and a file that is nowhere, fail the request only.
  const int32_t gone = Create(1, kBufferFixed);
  Call("buffer_load_async", {N(gone), S("one"), N(0), N(-1)});
  // The load was already accepted, so the missing buffer is noticed when the request runs and
  // shows as status 0 in its event.
  Call("buffer_delete", {N(gone)});
  Call("buffer_load_async", {N(target), S("nowhere"), N(0), N(-1)});
  RunSubmitted();
  ASSERT_EQ(g_delivered.size(), 5u);
  EXPECT_EQ(g_delivered[3].status, 0);
  EXPECT_EQ(g_delivered[4].status, 0);
  // An id that is bad from the start is refused at once, with a report and no request.
  EXPECT_EQ(Call("buffer_load_async", {N(99), S("one"), N(0), N(-1)}).Real(), -1);
  EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

// Without a request list nothing takes the request: it is freed and every kind of start answers -1.
TEST_F(BufferBuiltins, AsyncStartsWithoutARequestListAnswerMinusOne) {
  // Replaces the fixture's Submit for this test; TearDown restores the saved interface.
  g_Http.asyncSubmitSaveLoad = [](AsyncSaveLoadRequest*) { return -1; };
  const int32_t id = Create(4, kBufferGrow);
  g_saveArea["default/one"] = "ONE";
  EXPECT_EQ(Call("buffer_save_async", {N(id), S("a"), N(0), N(-1)}).Real(), -1);
  EXPECT_EQ(Call("buffer_load_async", {N(id), S("one"), N(0), N(-1)}).Real(), -1);
  Call("buffer_async_group_begin", {S("g")});
  Call("buffer_save_async", {N(id), S("b"), N(0), N(-1)});
  EXPECT_EQ(Call("buffer_async_group_end").Real(), -1);
  EXPECT_TRUE(g_submitted.empty());
  EXPECT_TRUE(g_saveArea.count("g/b") == 0);
}

TEST_F(BufferBuiltins, AsyncGroupOptions) {
  EXPECT_EQ(Call("buffer_async_group_option", {S("showdialog"), N(0)}).Real(), 1);
  EXPECT_EQ(g_BufferAsyncOptions.showDialog, 0);
  EXPECT_EQ(Call("buffer_async_group_option", {S("subtitle"), S("Saving")}).Real(), 1);
  EXPECT_STREQ(g_BufferAsyncOptions.subtitle, "Saving");
  // The answer does not tell whether an option was stored: saveslotsize answers 0, yet its field
  // holds 4096.
  EXPECT_EQ(Call("buffer_async_group_option", {S("saveslotsize"), N(4096)}).Real(), 0);
  EXPECT_EQ(g_BufferAsyncOptions.saveSlotSize, 4096);
  // An unknown option is printed instead of raising a script error, so the output has to be
  // captured to see it.
  const std::string printed =
      dst::CaptureOutput([] { EXPECT_EQ(Call("buffer_async_group_option", {S("colour"), N(1)}).Real(), 0); });
  EXPECT_NE(printed.find("unknown option colour passed to F_BUFFER_Async_Group_Option"), std::string::npos);
}

TEST_F(BufferBuiltins, AsyncGroupMisuseIsFatal) {
  ScriptErrorCatcher catcher;
  const int32_t id = Create(4, kBufferGrow);
  EXPECT_EQ(Call("buffer_async_group_end").Real(), -1);
  EXPECT_EQ(catcher.TakeOne(), "no matching buffer_group_begin");
  Call("buffer_async_group_begin", {S("bad/name")});
  EXPECT_EQ(catcher.TakeOne(), "Group name should not contain whitespace or slash characters.");
  Call("buffer_async_group_begin", {S("g")});
  // The second begin is refused and the first group stays open, so the calls below still belong to
  // "g".
  Call("buffer_async_group_begin", {S("h")});
  EXPECT_EQ(catcher.TakeOne(), "only one buffer group at a time");
  // The first entry makes this a save group. The load after it is refused, but the save stays, so
  // the group ends without an error.
  Call("buffer_save_async", {N(id), S("a"), N(0), N(-1)});
  Call("buffer_load_async", {N(id), S("a"), N(0), N(-1)});
  EXPECT_EQ(catcher.TakeOne(), "mixing async save and loads in the same group");
  Call("buffer_async_group_end");
  EXPECT_EQ(catcher.TakeOne(), "");
  // A group that ends with no entries has nothing to start, which is an error of its own.
  Call("buffer_async_group_begin", {S("empty")});
  Call("buffer_async_group_end");
  EXPECT_EQ(catcher.TakeOne(), "no content in group to save");
  // A load group may not mix program-folder and save-area files.
  g_bundle["p"] = "1";
  g_saveArea["q"] = "2";
  Call("buffer_async_group_begin", {S("mixed")});
  Call("buffer_load_async", {N(id), S("p"), N(0), N(-1)});
  Call("buffer_load_async", {N(id), S("q"), N(0), N(-1)});
  // One file from each place makes the end fail with -1 in place of a request id.
  EXPECT_EQ(Call("buffer_async_group_end").Real(), -1);
  EXPECT_EQ(catcher.TakeOne(), "Do not mix buffer loads from bundle and savedata in one group.");
}

}  // namespace
