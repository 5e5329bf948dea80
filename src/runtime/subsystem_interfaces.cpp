/*
 * Holds the global call tables of the subsystems and the stub functions that fill them until
 * something else is installed. Each table is built by a constexpr Make function that serves twice:
 * its result is the constant first value of the global, and the matching Reset function assigns it
 * again later. A subsystem overwrites slots in between, and callers go through the globals without
 * needing to know who filled them. Because both paths share one Make function, the state after a
 * reset is the same as the state at program start.
 */
#include "runtime/subsystem_interfaces.h"


namespace {

bool NoFixture(void*, CInstance*, const PhysicsFixtureDesc*) { return false; }
void* NoWorld(float, int32_t, float, float) { return nullptr; }
void* NoWorldCopy(const void*) { return nullptr; }
void NoWorldToFree(void*) {}
void NoBody(CInstance*) {}
void Nothing() {}
void NoVirtualKeysBlock(IBuffer*) {}
// Answers true though it reads nothing: the save stub above writes nothing either, so the buffer
// position stays in step on both sides and a load can go on.
bool EmptyVirtualKeysBlock(IBuffer*) { return true; }
void NothingBool(bool) {}
bool NoAsyncPost(int32_t, int32_t) { return false; }
bool NoHttpGet(const char*, HttpGetDone, HttpGetCleanup, void*) { return false; }
bool No() { return false; }
// Without a GUI layer the two coordinate spaces coincide: (120, 45) stays (120, 45). Both output
// pointers are written unchecked, so neither may be null.
void SameGuiPoint(float x, float y, float* guiX, float* guiY) {
  *guiX = x;
  *guiY = y;
}
// On false the outputs keep what they held, so a caller must test the answer before it reads them.
bool NoBackgroundSize(int32_t, int32_t*, int32_t*) { return false; }
bool NoTileset(int32_t, TilesetInfo*) { return false; }
int32_t NoExtensionFunction(const char*) { return -1; }
const char* NoCodeRunning() { return nullptr; }
void NothingText(const char*) {}
void NoBytecodeWork(uint8_t*, uint32_t) {}
int32_t NoTexture(const uint8_t*, size_t, int32_t, int32_t) { return -1; }
void NoTextureExtra(int32_t, uint32_t) {}
bool NoPageSize(const uint8_t*, size_t, int32_t*, int32_t*, int32_t*) { return false; }
void NoViewProjection(const float*, const float*) {}
void NoViewBounds(float, float, float, float, float) {}
bool NoSurface(int32_t) { return false; }
// Unlike the other failing queries here this one clears its outputs, so a caller that ignores the
// answer sees a 0 by 0 surface. Both pointers must be valid.
bool NoSurfaceSize(int32_t, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  return false;
}
bool NoPixels(int32_t, uint8_t*) { return false; }
bool NoPixelWrite(int32_t, const uint8_t*) { return false; }
bool NoVertexBuffer(int32_t, VertexBufferView*) { return false; }

// Has to stay constexpr: the constinit globals below accept only a constant initialiser. The empty
// braces initialise the slots before the assignments, so a slot missing from the list is not left
// indeterminate.
constexpr GfxInterface MakeGfxInterface() {
  GfxInterface t{};
  t.textureAddFromImageData = &NoTexture;
  t.textureSetExtra = &NoTextureExtra;
  t.texturePageSize = &NoPageSize;
  t.setViewProjection = &NoViewProjection;
  t.setViewBounds = &NoViewBounds;
  t.surfaceExists = &NoSurface;
  t.surfaceSize = &NoSurfaceSize;
  t.surfaceReadPixels = &NoPixels;
  t.surfaceWritePixels = &NoPixelWrite;
  t.vertexBufferView = &NoVertexBuffer;
  return t;
}

constexpr DrawInterface MakeDrawInterface() {
  DrawInterface t{};
  t.roomApplyScreenSize = &Nothing;
  t.surfaceTargetsEmptied = &Nothing;
  t.mouseToGui = &SameGuiPoint;
  t.backgroundSize = &NoBackgroundSize;
  t.backgroundTileset = &NoTileset;
  // A lambda without captures converts to a plain function pointer, even in a constant expression.
  // Adding a capture would stop this from compiling.
  t.drawTilemap = [](CInstance*, int32_t, const uint32_t*, int32_t, int32_t, uint32_t, float, float, float) {};
  t.drawTile = [](CInstance*, int32_t, uint32_t, int32_t, float, float) {};
  t.drawVirtualKeys = [](const int32_t*, int32_t) {};
  return t;
}

constexpr InputInterface MakeInputInterface() {
  InputInterface t{};
  t.virtualKeysSave = &NoVirtualKeysBlock;
  t.virtualKeysLoad = &EmptyVirtualKeysBlock;
  t.ioClear = &Nothing;
  t.debugPointer = [](float*, float*) { return false; };
  return t;
}

constexpr HttpInterface MakeHttpInterface() {
  HttpInterface t{};
  t.asyncPostMapEvent = &NoAsyncPost;
  t.asyncPostMapEventWithBuffer = [](int32_t, int32_t, int32_t) { return false; };
  // The request is neither kept nor freed here, so it stays with the caller when the answer is -1.
  t.asyncSubmitSaveLoad = [](AsyncSaveLoadRequest*) { return -1; };
  t.httpGet = &NoHttpGet;
  t.httpRegisterBuiltins = &Nothing;
  return t;
}

constexpr ExtensionsInterface MakeExtensionsInterface() {
  ExtensionsInterface t{};
  t.extensionFindFunction = &NoExtensionFunction;
  // False leaves the result value untouched, so it holds whatever the caller put there before the
  // call.
  t.extensionCallById = [](int32_t, int32_t, RValue*, RValue*) { return false; };
  t.externalRegisterFunctions = &Nothing;
  return t;
}

constexpr DevToolsInterface MakeDevToolsInterface() {
  DevToolsInterface t{};
  t.profilerBegin = [](int32_t, int32_t) {};
  t.profilerEnd = &Nothing;
  t.markerPush = [](uint32_t, const char*) {};
  t.markerPop = &Nothing;
  t.tickDebugger = &Nothing;
  t.addDebugTag = [](int32_t, const char*) {};
  t.debuggerConnected = &No;
  t.debuggerShowError = &NothingText;
  t.debugProcessPacket = [](IBuffer*, const uint8_t*, int32_t) {};
  t.debugStopPing = &Nothing;
  t.debugSetConnected = &NothingBool;
  t.debugSetPaused = &NothingBool;
  t.debugClearVMTable = &Nothing;
  t.profilerSetPaused = &NothingBool;
  t.debugWaitService = &Nothing;
  // Answers true without looking at the bytes: with no evaluator installed, a condition counts as
  // met.
  t.debugConditionHolds = [](const uint8_t*, int32_t) { return true; };
  t.debugAppendOutput = &NothingText;
  t.debugPollThread = &NothingBool;
  t.debugAwaitBeforeGlobals = &Nothing;
  return t;
}

constexpr VMInterface MakeVMInterface() {
  VMInterface t{};
  t.vmBindBytecode = [](CCode*, int32_t) {};
  // Runs nothing and does not write the result, so a caller that reads it afterwards must have
  // initialised it.
  t.vmExecute = [](CCode*, CInstance*, CInstance*, RValue*, int32_t) {};
  t.setVMTrace = [](bool) {};
  t.setVMIgnoreBadRefs = [](bool) {};
  t.setVMMultithreadGC = [](bool) {};
  t.vmCurrentPlace = [](const CCode**, int32_t*) { return false; };
  t.vmRunningCodeName = &NoCodeRunning;
  t.remapOldOpcodes = &NoBytecodeWork;
  t.sizeInstructions = &NoBytecodeWork;
  t.vmExecuteCode = [](CCode*, KWObjectBase*, KWObjectBase*, RValue*, KWObjectBase*, int32_t, RValue*, KWObjectBase*) {};
  t.vmArmExceptionHandler = &No;
  // The return type has to be spelled out: a bare nullptr would make the lambda return
  // std::nullptr_t, which does not convert to the slot's pointer type.
  t.vmKeepCurrentLocals = []() -> KWObjectBase* { return nullptr; };
  t.vmPushTryHook = [](int32_t, int32_t) {};
  t.vmPopTryHook = &Nothing;
  return t;
}

constexpr PhysicsInterface MakePhysicsInterface() {
  PhysicsInterface t{};
  t.bindFixture = &NoFixture;
  t.createWorld = &NoWorld;
  t.copyWorld = &NoWorldCopy;
  // Matches createWorld above, which hands out null and so leaves nothing to free. A world made
  // through an installed table must be destroyed before that table is reset.
  t.destroyWorld = &NoWorldToFree;
  t.destroyBody = &NoBody;
  return t;
}

}  // namespace

// constinit makes the compiler reject an initialiser that would run at start-up. The tables are
// therefore usable from the dynamic initialisers of other files, and a slot installed that early
// is not overwritten later.
constinit GfxInterface g_Gfx = MakeGfxInterface();
constinit DrawInterface g_Draw = MakeDrawInterface();
constinit InputInterface g_Input = MakeInputInterface();
constinit HttpInterface g_Http = MakeHttpInterface();
constinit ExtensionsInterface g_Extensions = MakeExtensionsInterface();
constinit DevToolsInterface g_DevTools = MakeDevToolsInterface();
// Kept outside g_DevTools, so resetting that table leaves the flag as it is.
bool g_ProfilerRecording = false;

void DevTools_SetProfilerRecording(bool on) { g_ProfilerRecording = on; }
constinit PhysicsInterface g_Physics = MakePhysicsInterface();
constinit VMInterface g_VM = MakeVMInterface();

// Replaces the whole table in one assignment, so no installed slot survives. A slot pointer that a
// caller copied out earlier still leads to the installed function.
void GfxInterface_Reset() { g_Gfx = MakeGfxInterface(); }
void DrawInterface_Reset() { g_Draw = MakeDrawInterface(); }
void InputInterface_Reset() { g_Input = MakeInputInterface(); }
void HttpInterface_Reset() { g_Http = MakeHttpInterface(); }
void ExtensionsInterface_Reset() { g_Extensions = MakeExtensionsInterface(); }
void DevToolsInterface_Reset() { g_DevTools = MakeDevToolsInterface(); }
void PhysicsInterface_Reset() { g_Physics = MakePhysicsInterface(); }
void VMInterface_Reset() { g_VM = MakeVMInterface(); }

// The order is free, as each reset touches its own table alone. A newly added table needs its call
// here too, or it would keep its installed slots.
void SubsystemInterfaces_ResetAll() {
  GfxInterface_Reset();
  DrawInterface_Reset();
  InputInterface_Reset();
  HttpInterface_Reset();
  ExtensionsInterface_Reset();
  DevToolsInterface_Reset();
  PhysicsInterface_Reset();
  VMInterface_Reset();
}
