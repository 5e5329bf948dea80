/*
 * Serialises the loaded game's fixed structure for a debugger. Debug_WriteGameStructure rewinds
 * the reply buffer, writes a header with an empty length word, then runs the section writers in a
 * fixed order, putting a four-character tag before each and patching the length last. The writers
 * append at the buffer's current position, so their order is the packet's layout. Where entries
 * may be skipped, a writer reserves the count and patches it after its loop. The debug image
 * travels in a packet of its own with the same magic and length words.
 */
#include "devtools/debug_structure.h"

#include <cstring>

#include "archive/archive.h"
#include "data/buffer.h"
#include "devtools/debug_server.h"
#include "devtools/debug_wire.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/containers.h"
#include "runtime/script.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"
#include "vm/vm_ops.h"
#include "world/object_type.h"
#include "world/timeline.h"

namespace {

// Section tags: the name's four characters read as a big-endian number.
constexpr uint32_t Tag(const char (&name)[5]) {
  // Tag("CODE") gives 0x434F4445. The cast to uint8_t comes first because a plain char may be
  // signed, and a negative one would spread its sign bits over the other characters.
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// Added to slot numbers so that globals and locals can share one id space with bare instance
// slots: global slot 7 goes out as 100007, local 7 as 200007. The ranges stay apart while instance
// and global slots number no more than 100000.
constexpr int32_t kLocalIdBase = 200000;
constexpr int32_t kGlobalIdBase = 100000;

int32_t CodeIndex(const CCode* unit) { return unit != nullptr ? unit->m_index : -1; }

// The creation code's name of the debug information's instance table: entries are offsets of
// texts inside the debug image; anything outside it, or no table, reads as missing.
const char* InstanceCodeName(int32_t entry) {
  if (g_Archive.debugInstances == nullptr || g_Archive.debugImage == nullptr || entry < 0 ||
      entry >= g_Archive.debugInstanceCount) {
    return nullptr;
  }
  const uint8_t* image = g_Archive.debugImage;
  const size_t size = g_Archive.debugSize;
  const uint8_t* at = g_Archive.debugInstances + 4 * static_cast<size_t>(entry);
  // The whole four-byte entry has to lie inside the image before it is read; memcpy then copes
  // with an entry that is not aligned.
  if (at < image || at + 4 > image + size) return nullptr;
  uint32_t offset = 0;
  std::memcpy(&offset, at, 4);
  if (offset == 0 || offset >= size) return nullptr;
  const auto* text = reinterpret_cast<const char*>(image + offset);
  // A text with no zero byte before the image's end counts as missing, so a caller never gets a
  // string that runs past the image.
  return std::memchr(text, 0, size - offset) != nullptr ? text : nullptr;
}

void WriteEventCode(IBuffer* out, int32_t sub, const CEvent* event) {
  DebugOut_U32(out, static_cast<uint32_t>(sub));
  DebugOut_S32(out, CodeIndex(event->m_code));
  DebugOut_U64(out, Debug_CodeHandle(event->m_code, 0));
  Debug_WriteString(out, event->m_code != nullptr ? event->m_code->m_name : nullptr);
}

}  // namespace

void Debug_WriteCodeUnits(IBuffer* out) {
  const int32_t countAt = DebugOut_Placeholder(out);
  int32_t written = 0;
  for (const CCode* unit = g_CodeList; unit != nullptr; unit = unit->m_next) {
    DebugOut_S32(out, unit->m_index);
    Debug_WriteString(out, unit->m_name);
    const VMBuffer* code = unit->m_bytecode;
    // Bytes are sent only for a unit that starts at offset 0 of its buffer. Another unit keeps its
    // entry, with index and name and a zero word in place of the code, so it still counts in
    // written.
    if (code == nullptr || code->m_code == nullptr || code->m_start != 0) {
      DebugOut_U32(out, 0);
    } else {
      Debug_WriteCodeBytes(out, code->m_code, code->m_size);
    }
    ++written;
  }
  DebugOut_PatchU32(out, countAt, static_cast<uint32_t>(written));
  DebugConsole.Output("%d code buffers added (%d)\n", written, out->GetUsedSize());
}

void Debug_WriteObjects(IBuffer* out) {
  const int32_t countAt = DebugOut_Placeholder(out);
  int32_t written = 0;
  const ChainHash& table = ObjectTypeTable;
  // m_mask is the last bucket's index, so the loop includes it: a mask of 63 walks 64 buckets.
  // Without a bucket array the section is just a count of 0.
  for (int32_t b = 0; table.m_buckets != nullptr && b <= table.m_mask; ++b) {
    for (const ChainHashNode* node = table.m_buckets[b].m_head; node != nullptr; node = node->m_next) {
      const auto* object = static_cast<const ObjectType*>(node->m_value);
      if (object == nullptr) continue;
      DebugOut_S32(out, object->m_index);
      DebugOut_U32(out, static_cast<uint32_t>(object->m_flags) & 7u);
      DebugOut_S32(out, object->m_sprite);
      DebugOut_S32(out, object->m_mask);
      DebugOut_S32(out, object->m_depth);
      DebugOut_S32(out, object->m_parent);
      Debug_WriteString(out, object->m_name);
      for (int32_t type = 0; type < kEventTypeCount; ++type) {
        const ObjectEventArray& events = object->m_events[type];
        // The handler count precedes the handlers, hence two passes with the same null test; if
        // the tests differed, the reader would lose its place. A type without handlers still
        // writes its 0, since only the position in this loop names the type.
        uint32_t present = 0;
        for (int32_t i = 0; i < events.used; ++i) {
          if (events.entries[i].event != nullptr) ++present;
        }
        DebugOut_U32(out, present);
        for (int32_t i = 0; i < events.used; ++i) {
          if (events.entries[i].event != nullptr) WriteEventCode(out, events.entries[i].sub, events.entries[i].event);
        }
      }
      ++written;
    }
  }
  DebugOut_PatchU32(out, countAt, static_cast<uint32_t>(written));
}

void Debug_WriteScripts(IBuffer* out) {
  const int32_t countAt = DebugOut_Placeholder(out);
  int32_t written = 0;
  for (int32_t i = 0; ScriptTable.scripts != nullptr && i < ScriptTable.count; ++i) {
    const CScript* script = ScriptTable.scripts[i];
    if (script == nullptr) continue;
    const CCode* unit = script->m_code;
    const int32_t index = CodeIndex(unit);
    DebugOut_S32(out, index);
    // A script without code sends index -1 and goes straight on to its name, so the sign of the
    // index tells the reader whether two handles follow.
    if (index >= 0) {
      const uint64_t handle = Debug_CodeHandle(unit, 0);
      DebugOut_U64(out, handle);
      const int32_t start = unit->m_bytecode != nullptr ? unit->m_bytecode->m_start : 0;
      DebugOut_U64(out, handle != 0 ? Debug_CodeHandle(unit, start) : 0);
    }
    Debug_WriteString(out, script->m_name != nullptr ? script->m_name : Script_GetName(i));
    ++written;
  }
  DebugOut_PatchU32(out, countAt, static_cast<uint32_t>(written));
}

void Debug_WriteNames(IBuffer* out) {
  DebugOut_U32(out, static_cast<uint32_t>(BuiltinFunctionTable.count));
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) Debug_WriteString(out, BuiltinFunctionTable.records[i].name);

  // With Version2Mode on, this block and the string table at the end are left out whole, without
  // even a zero count, so the reader has to know the mode.
  if (!Version2Mode) {
    int32_t named = 0;
    for (int32_t i = 0; i < BuiltinVariableTable.count; ++i) {
      if (BuiltinVariableTable.rows[i].name != nullptr) ++named;
    }
    DebugOut_U32(out, static_cast<uint32_t>(named));
    for (int32_t i = 0; i < named; ++i) Debug_WriteString(out, BuiltinVariable_Name(i));
  }

  const NameArray* instanceNames = Variable_InstanceNames();
  int32_t countAt = DebugOut_Placeholder(out);
  int32_t written = 0;
  for (int32_t slot = 0; slot < instanceNames->m_used; ++slot) {
    const char* name = NameArray_Get(instanceNames, slot);
    if (name == nullptr) continue;
    DebugOut_S32(out, slot);
    Debug_WriteString(out, name);
    ++written;
  }
  DebugOut_PatchU32(out, countAt, static_cast<uint32_t>(written));

  const NameArray* globalNames = Variable_GlobalNames();
  countAt = DebugOut_Placeholder(out);
  written = 0;
  // Empty slots are skipped, so the slot number goes out with the name. The walk covers the
  // capacity here, not the used count as for instance names.
  for (int32_t slot = 0; slot < globalNames->m_capacity; ++slot) {
    const char* name = NameArray_Get(globalNames, slot);
    if (name == nullptr) continue;
    DebugOut_S32(out, slot + kGlobalIdBase);
    Debug_WriteString(out, name);
    ++written;
  }
  DebugOut_PatchU32(out, countAt, static_cast<uint32_t>(written));

  const int32_t lists = LocalNames_ListCount();
  DebugOut_U32(out, static_cast<uint32_t>(lists));
  for (int32_t i = 0; i < lists; ++i) {
    const char* codeName = nullptr;
    int32_t count = 0;
    const char* const* names = nullptr;
    LocalNames_List(i, &codeName, &count, &names);
    Debug_WriteString(out, codeName);
    DebugOut_U32(out, static_cast<uint32_t>(count));
    for (int32_t j = 0; j < count; ++j) {
      DebugOut_S32(out, j + kLocalIdBase);
      Debug_WriteString(out, names != nullptr ? names[j] : nullptr);
    }
  }

  if (!Version2Mode) {
    // The table's place in memory stays private: the debugger gets its texts.
    DebugOut_U64(out, 0);
    DebugOut_U32(out, static_cast<uint32_t>(g_Archive.stringCount));
    for (int32_t i = 0; i < g_Archive.stringCount; ++i) {
      const char* text = VM_StringTableText(i);
      // Strings carry no index: the position in the list is the index, so an empty text must still
      // write an entry, here as null.
      Debug_WriteString(out, text != nullptr && text[0] != '\0' ? text : nullptr);
    }
  }
}

void Debug_WriteRoomCode(IBuffer* out) {
  const int32_t rooms = Room_Count();
  DebugOut_U32(out, static_cast<uint32_t>(rooms > 0 ? rooms : 0));
  // Runs on over the rooms and moves only when an instance is written. If the first room writes
  // two instances, the next room's first one takes entry 2, so a change to the skip tests below
  // would shift the names after it.
  int32_t instanceEntry = 0;
  for (int32_t r = 0; r < rooms; ++r) {
    const Room* room = Room_Data(r);
    Debug_WriteString(out, room != nullptr ? room->m_name : nullptr);
    const CCode* creation = room != nullptr ? room->m_creationCode : nullptr;
    if (creation != nullptr) {
      DebugOut_S32(out, creation->m_index);
      DebugOut_U64(out, Debug_CodeHandle(creation, 0));
    } else {
      // The same bits as index -1; no handle follows it.
      DebugOut_U32(out, 0xFFFFFFFFu);
    }
    const int32_t countAt = DebugOut_Placeholder(out);
    int32_t written = 0;
    for (int32_t i = 0; room != nullptr && i < room->m_instanceRecordCount; ++i) {
      const RoomInstanceRecord& record = room->m_instanceRecords[i];
      if (record.id < 0) continue;
      const CCode* unit = record.creationCode >= 0 ? Code_GetByIndex(record.creationCode) : nullptr;
      if (unit == nullptr || unit->m_index == -1) continue;
      DebugOut_S32(out, unit->m_index);
      DebugOut_U64(out, Debug_CodeHandle(unit, 0));
      Debug_WriteString(out, InstanceCodeName(instanceEntry++));
      DebugOut_S32(out, record.id);
      ++written;
    }
    DebugOut_PatchU32(out, countAt, static_cast<uint32_t>(written));
  }
}

void Debug_WriteTimelines(IBuffer* out) {
  const int32_t slots = TimeLine_Count();
  DebugOut_U32(out, static_cast<uint32_t>(slots > 0 ? slots : 0));
  for (int32_t t = 0; t < slots; ++t) {
    const CTimeLine* line = TimeLine_Data(t);
    // An empty slot keeps its place with a null name, because a timeline's number is its position
    // in the list.
    Debug_WriteString(out, TimeLine_Exists(t) ? TimeLine_NameOf(t) : nullptr);
    const int32_t moments = line != nullptr ? line->GetMomentCount() : 0;
    DebugOut_U32(out, static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const CEvent* event = TimeLineEntry_Event(line->GetMomentEvent(m));
      const CCode* unit = event != nullptr ? event->m_code : nullptr;
      DebugOut_S32(out, line->GetMomentTime(m));
      DebugOut_S32(out, CodeIndex(unit));
      DebugOut_U64(out, Debug_CodeHandle(unit, 0));
    }
  }
}

void Debug_WriteGameStructure(IBuffer* out) {
  out->Seek(0, 0);
  DebugOut_U32(out, kDebugMagic);
  // Filled in by the patch at the end: offset 4, just after the four-byte magic. The length covers
  // the whole packet, these header words included.
  DebugOut_U32(out, 0);
  DebugOut_U32(out, 2);
  DebugOut_U32(out, Tag("VER_"));
  DebugOut_U32(out, kDebugStructureVersion);
  DebugOut_U32(out, kDebugOsType);
  DebugOut_U32(out, Tag("CODE"));
  Debug_WriteCodeUnits(out);
  DebugOut_U32(out, Tag("OBJ_"));
  Debug_WriteObjects(out);
  DebugOut_U32(out, Tag("SCRT"));
  Debug_WriteScripts(out);
  DebugOut_U32(out, Tag("FUNC"));
  Debug_WriteNames(out);
  DebugOut_U32(out, Tag("CCOD"));
  Debug_WriteRoomCode(out);
  DebugOut_U32(out, Tag("TMLN"));
  Debug_WriteTimelines(out);
  DebugOut_PatchU32(out, 4, static_cast<uint32_t>(out->position));
}

void Debug_SendGameStructure(kwSocket* connection, IBuffer* reply) {
  Debug_WriteGameStructure(reply);
  DebugConsole.Output("Debug_SendGameStructure: packet size %d\n", reply->position);
  Debug_Send(connection, reply->GetDataPtr(), reply->position);
}

void Debug_SendKWDebug(kwSocket* connection, IBuffer* reply) {
  reply->Seek(0, 0);
  DebugOut_U32(reply, kDebugMagic);
  DebugOut_U32(reply, 0);
  // The size limit keeps the cast to int32_t positive and leaves room for the eight header bytes:
  // the largest image accepted, 0x7FFFFFEF bytes, makes a packet of 0x7FFFFFF7.
  if (g_Archive.debugImage != nullptr && g_Archive.debugSize > 0 && g_Archive.debugSize < 0x7FFFFFF0u) {
    DebugOut_Bytes(reply, g_Archive.debugImage, static_cast<int32_t>(g_Archive.debugSize));
  } else {
    // Without a usable image the packet is 12 bytes: magic, length and this zero.
    DebugOut_U32(reply, 0);
  }
  DebugOut_PatchU32(reply, 4, static_cast<uint32_t>(reply->position));
  DebugConsole.Output("Debug_SendKWDebug: packet size %d\n", reply->position);
  Debug_Send(connection, reply->GetDataPtr(), reply->position);
}
