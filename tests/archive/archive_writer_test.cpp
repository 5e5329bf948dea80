// The archive writer's source folders (the manifest), the fixture the program carries, and the
// text dump of an archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive_support.h"
#include "archive/archive.h"
#include "archive/archive_dump.h"
#include "archive/chunk_image.h"
#include "archive/languages.h"
#include "archive/options.h"
#include "tools/archive_manifest.h"
#include "world/object_type.h"

using archfix::Build;
using archfix::Header;
using archfix::Load;

namespace {

// What Archive_Dump writes to its two streams, and its answer.
struct Dumped {
  // 0 when the image was dumped, 1 when it was refused.
  int result;
  std::string out;
  std::string err;
};

// Takes over the stream and closes it, which also deletes a temporary file. The rewind is needed
// for two reasons: the position stands at the end of what was written, and C requires a
// repositioning between writing to a stream and reading from it.
std::string Slurp(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

Dumped Dump(const std::vector<uint8_t>& image) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int result = Archive_Dump(image.data(), image.size(), out, err);
  return Dumped{result, Slurp(out), Slurp(err)};
}

// Must say the same as kEveryManifest, in the same order, because the two images are compared byte
// for byte and the order of the calls is the order of the chunks. The dump test expects these
// values too. Returns its argument so that the call can stand inside Build.
lumarc::ArchiveWriter* Every(lumarc::ArchiveWriter* w) {
  lumarc::HeaderSpec h = Header(16, 2);
  h.displayName = "Display \"quoted\"";
  h.internalName = "Tarnwhistle";
  // No caption at all, which is not the same as an empty one; the manifest and the dump both write
  // it as none.
  h.caption = std::nullopt;
  h.flags = 0x8011;
  h.roomOrder = {2, 0, 1};
  h.gameSpeed = 50.0f;
  h.identifier[0] = 0xAB;
  w->Header(h);
  lumarc::OptionsSpec o;
  o.flags = 0x204;
  o.scale = -1;
  o.windowColour = 0x102030;
  // The first constant is written like any other, but the dump test expects its value back as
  // "sleep_margin 15".
  o.constants = {{"@@SleepMargin", "15"}, {"Colour", "c_red"}};
  w->Options(o);
  lumarc::LanguageSpec l;
  l.entries = {"yes", "no"};
  l.languages = {{"English", "en", {"Yes", "No"}}};
  w->Languages(l);
  w->Raw("EXTN", {});
  // The second script is an empty slot, the "empty" line of the manifest.
  w->Scripts({{true, "scr_a", 0}, {false, std::nullopt, 0}});
  w->GlobalInit({1});
  // Entry a has six words, which is 24 bytes. Entry b has no words of its own and shares those of
  // a from byte 8 on.
  w->Code({{"a", {1, 0xA0000000, 2, 0xA0000000, 3, 0}, 2, 1, "", 0}, {"b", {}, 0, 0, "a", 8}});
  // An occurrence takes two words, as the one after it holds the chain distance. Offsets 0 and 8
  // here and 16 for the function below are thus words 0, 2 and 4 of entry a, and the last pair
  // ends exactly at its 24 bytes.
  w->Variables({2, 1, 0, {{"v", -1, 0, {{"a", 0}, {"a", 8}}}}});
  lumarc::FunctionsSpec f;
  f.functions = {{"f", {{"a", 16}}}};
  f.locals = {{"a", {"i", std::nullopt}}};
  w->Functions(f);
  lumarc::TextureRegionSpec region;
  region.page = 0;
  region.fields[0] = 16;
  w->TexturePages({region});
  w->Strings();
  w->Textures({{1, 5, {1, 2, 3}}});
  w->Raw("AUDO", {0xDE, 0xAD});
  return w;
}

// Being a raw string, this passes the backslashes on untouched: \" is an escape of the manifest,
// not of C++. A change here needs the same change in Every.
const char* const kEveryManifest = R"(# every chunk kind the writer knows
chunk GEN8
  format 16
  version 2 0 0 0
  display_name "Display \"quoted\""
  internal_name Tarnwhistle
  caption none
  flags 0x8011
  room_order 2 0 1
  game_speed 50
  identifier ab000000000000000000000000000000
end
chunk OPTN
  flags 0x204
  scale -1
  window_colour 0x102030
  constant "@@SleepMargin" "15"
  constant Colour c_red
end
chunk LANG
  entries yes no
  language English en Yes No
end
chunk EXTN
end
chunk SCPT
  script scr_a 0
  empty
end
chunk GLOB
  code 1
end
chunk CODE
  entry a locals=2 arguments=1 words=1,0xA0000000,2,0xA0000000,3,0
  entry b shares=a offset=8
end
chunk VARI
  counts 2 1 0
  variable v kind=-1 id=0 at=a:0,a:8
end
chunk FUNC
  function f at=a:16
  locals a i none
end
chunk TPAG
  region page=0 fields=16,0,0,0,0,0,0,0,0,0
end
chunk STRG
end
chunk TXTR
  texture flags=1 extra=5 hex=010203
end
chunk AUDO raw
  hex de ad
end
)";

TEST(ArchiveManifestTest, AManifestBuildsTheSameImageAsTheWritersCalls) {
  lumarc::ArchiveWriter byCalls;
  lumarc::ArchiveWriter byManifest;
  std::string error;
  // The folder argument can be empty because no line of this manifest names a file to read.
  ASSERT_TRUE(lumarc::Manifest_ReadText(kEveryManifest, "", &byManifest, &error)) << error;
  EXPECT_EQ(Build(byManifest), Build(*Every(&byCalls)));
}

TEST(ArchiveManifestTest, MistakesNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"chunk GEN8\n  format 300\nend\n", "archive.txt:2: format is one byte"},
      {"\nchunk GEN8\n  colour 3\nend\n", "archive.txt:3: unknown header field \"colour\""},
      {"chunk OPTN\n  scale x\nend\n", "archive.txt:2: \"x\" is not a number"},
      {"chunk LANG\n  entries \"open\nend\n", "archive.txt:2: a text is not closed"},
      {"chunk CODE\n  entry a words=1,2\nend\nchunk SOND\n", "archive.txt:4: chunk SOND has no end"},
      {"  format 16\n", "archive.txt:1: expected \"chunk <TAG> [raw|supplied]\""},
      {"chunk SPRT supplied\nend\n", "archive.txt:1: chunk SPRT is supplied by a tool: build it with that tool"},
      {"chunk OBJT\n  event 0 0 1\nend\n", "archive.txt:2: an event line follows its object"},
      {"chunk OBJT\n  object o\n  event 15 0 1\nend\n", "archive.txt:3: an event type lies in 0..14"},
      {"chunk SHDR\n  shader s glsl_vertex=missing.vsh\nend\n", "archive.txt:2: cannot read missing.vsh"},
      {"chunk TOOLONG\nend\n", "archive.txt:1: a chunk tag is four characters"},
      {"chunk AUDO raw\n  hex abc\nend\n", "archive.txt:2: \"abc\" is not whole bytes of hex"},
      {"chunk STRG\n  text a\nend\n", "archive.txt:2: STRG takes no lines: the writer fills it"},
      {"chunk VARI\n  variable v at=a\nend\n", "archive.txt:2: \"a\" is not <entry>:<offset>"},
      {"chunk OBJT\n  object o points=1:2:3\nend\n", "archive.txt:2: a shape point is x:y, not \"1:2:3\""},
      {"chunk OBJT\n  object o density=heavy\nend\n", "archive.txt:2: \"heavy\" is not a number"},
      {"chunk SPRT\n  sprite s colour=3\nend\n", "archive.txt:2: unknown sprite field \"colour\""},
      {"chunk SPRT\n  picture s\nend\n", "archive.txt:2: SPRT takes sprite and empty lines, not \"picture\""},
  };
  for (const auto& c : cases) {
    // Each case gets a new writer, so that chunks taken in before a mistake cannot affect the next
    // case.
    lumarc::ArchiveWriter w;
    std::string error;
    EXPECT_FALSE(lumarc::Manifest_ReadText(c.text, "", &w, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Objects with their events, and chunks a tool supplies in the manifest's order.
TEST(ArchiveManifestTest, ObjectsAndSuppliedChunksTakeTheirPlaces) {
  const char* const text =
      "chunk OBJT\n"
      "  object obj_a depth=-5 persistent=1\n"
      "    event 0 0 7\n"
      "    event 8 0 9\n"
      "  empty\n"
      "  object obj_b parent=0 sprite=3 visible=0\n"
      "end\n"
      "chunk SPRT supplied\nend\n"
      "chunk STRG\nend\n";
  std::vector<std::string> asked;
  // The supplier writes into the same writer when the manifest comes to the chunk, so its sprites
  // land between OBJT and STRG. STRG is not marked as supplied, so the supplier must be asked
  // once, for SPRT.
  const lumarc::ChunkSupplier supplier = [&](const std::string& tag, lumarc::ArchiveWriter* w, std::string*) {
    asked.push_back(tag);
    lumarc::SpriteSpec sprite;
    sprite.name = "spr_box";
    w->Sprites({sprite});
    return true;
  };
  lumarc::ArchiveWriter byManifest;
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(text, "", &byManifest, &error, &supplier)) << error;
  EXPECT_EQ(asked, std::vector<std::string>{"SPRT"});

  lumarc::ArchiveWriter byCalls;
  lumarc::ObjectSpec a;
  a.name = "obj_a";
  a.depth = -5;
  a.persistent = true;
  a.events = {{0, 0, 7}, {8, 0, 9}};
  lumarc::ObjectSpec empty;
  // The empty slot takes index 1, so obj_b keeps index 2. Leaving it out would move each later
  // object down by one.
  empty.present = false;
  lumarc::ObjectSpec b;
  b.name = "obj_b";
  b.parent = 0;
  b.sprite = 3;
  b.visible = false;
  byCalls.Objects({a, empty, b});
  lumarc::SpriteSpec sprite;
  sprite.name = "spr_box";
  byCalls.Sprites({sprite});
  byCalls.Strings();
  EXPECT_EQ(Build(byManifest), Build(byCalls));

  // A refusing supplier gives its reason through the third argument and answers false. The
  // manifest reader puts the line and the tag before that reason.
  const lumarc::ChunkSupplier refusing = [](const std::string&, lumarc::ArchiveWriter*, std::string* why) {
    *why = "no art";
    return false;
  };
  lumarc::ArchiveWriter refused;
  EXPECT_FALSE(lumarc::Manifest_ReadText(text, "", &refused, &error, &refusing));
  EXPECT_EQ(error, "archive.txt:8: chunk SPRT: no art");
}

// Reading accepts both texts, because code names and offsets are resolved in Build. In the second
// case entry a has two words, 8 bytes, and a reference at offset 4 would take bytes 4 to 11.
TEST(ArchiveManifestTest, ReferencesThatCannotBeResolvedFailTheBuild) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"chunk CODE\n  entry a words=1,2\nend\nchunk FUNC\n  function f at=b:0\nend\n", "no code entry named \"b\""},
      {"chunk CODE\n  entry a words=1,2\nend\nchunk FUNC\n  function f at=a:4\nend\n",
       "reference at a:4 lies past its bytecode"},
  };
  for (const auto& c : cases) {
    lumarc::ArchiveWriter w;
    std::string error;
    ASSERT_TRUE(lumarc::Manifest_ReadText(c.text, "", &w, &error)) << error;
    lumarc::BuiltArchive built;
    EXPECT_FALSE(w.Build(&built, &error));
    EXPECT_EQ(error, c.error);
  }
}

class CarriedFixtureTest : public testing::Test {
 protected:
  archfix::LoaderScope scope_;
};

TEST_F(CarriedFixtureTest, TheMinimalFixtureLoadsWithTheGamesOptions) {
  lumarc::ArchiveWriter w;
  std::string error;
  // Unlike the other manifests here, this one is read from a folder on disk, whose path comes from
  // a macro that the build has to define.
  ASSERT_TRUE(lumarc::Manifest_Read(std::string(LUMENAR_FIXTURES_DIR) + "/minimal", &w, &error)) << error;
  std::vector<uint8_t> image = Build(w);
  const archfix::LoadResult r = Load(image);
  EXPECT_TRUE(r.loaded) << r.out;
  EXPECT_TRUE(archfix::Recorded().exits.empty());
  EXPECT_TRUE(g_Options.newAudioSystem);
  EXPECT_EQ(g_Options.sleepMargin, 15);
  EXPECT_EQ(g_Options.drawColour, 0xFFFFFFFFu);
  EXPECT_EQ(g_Options.scale, -1);
  EXPECT_EQ(g_Languages.current, -1);
  // The game's chunk order, every chunk logged.
  size_t at = 0;
  for (const char* tag : {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "GLOB",
                          "SHDR", "FONT", "TMLN", "OBJT", "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG",
                          "TXTR", "AUDO"}) {
    // The search resumes at the previous hit, so a chunk logged before its predecessor in this
    // list is not found. The tags in the list differ, so no log line can serve for two of them.
    at = r.out.find(std::string("Process Chunk: ") + tag, at);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << r.out;
  }
}

// The physics settings of an object line reach the loaded object field by field, the shape points
// after them in order.
TEST_F(CarriedFixtureTest, ObjectPhysicsSettingsLoadAsTheManifestGivesThem) {
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(
      "chunk OBJT\n"
      "  object obj_plain\n"
      "  object obj_ball physics=1 sensor=1 shape=0 density=2.5 restitution=0.75 group=-3 linear_damping=0.25"
      " angular_damping=0.5 friction=0.125 awake=0 kinematic=1 points=8:8,8:0\n"
      "  object obj_crate physics=1 density=0 points=-8:-4,8:-4,8:4,-8:4\n"
      "    event 4 2 0\n"
      "end\n",
      "", &w, &error))
      << error;
  lumarc::BuiltArchive built;
  std::vector<uint8_t> image = Build(w, &built);
  const uint32_t chunk = built.DataOffset("OBJT");
  ASSERT_NE(chunk, 0u);
  Object_Init();
  // Calls the object reader directly instead of going through the chunk walk. The size passed runs
  // from the chunk's data to the end of the image; it is not the chunk's own size.
  ASSERT_TRUE(Object_LoadChunk(image.data() + chunk, image.size() - chunk, image.data(), image.size()))
      << ChunkImage_LastError();
  const ObjectType* plain = ObjectType_Find(0);
  const ObjectType* ball = ObjectType_Find(1);
  const ObjectType* crate = ObjectType_Find(2);
  ASSERT_TRUE(plain != nullptr && ball != nullptr && crate != nullptr);
  // The line of obj_plain gives no settings, so these are the defaults: no physics and no shape
  // points, but awake.
  EXPECT_FALSE(plain->m_usesPhysics);
  EXPECT_EQ(plain->m_shapePointCount, 0);
  EXPECT_TRUE(plain->m_awake);
  EXPECT_TRUE(ball->m_usesPhysics);
  EXPECT_TRUE(ball->m_physicsSensor);
  EXPECT_EQ(ball->m_collisionShape, 0);
  // The fractions in this test are sums of powers of two, which a float holds exactly, so plain
  // equality is right.
  EXPECT_EQ(ball->m_density, 2.5f);
  EXPECT_EQ(ball->m_restitution, 0.75f);
  EXPECT_EQ(ball->m_physicsGroup, -3);
  EXPECT_EQ(ball->m_linearDamping, 0.25f);
  EXPECT_EQ(ball->m_angularDamping, 0.5f);
  EXPECT_EQ(ball->m_friction, 0.125f);
  EXPECT_FALSE(ball->m_awake);
  EXPECT_TRUE(ball->m_kinematic);
  // An ASSERT, so that a short list ends the test before the lines below index into it.
  ASSERT_EQ(ball->m_shapePointCount, 2);
  EXPECT_EQ(ball->m_shapePoints[1].x, 8.0f);
  EXPECT_EQ(ball->m_shapePoints[1].y, 0.0f);
  // The line of obj_crate gives no shape, so 1 is the default, whereas obj_ball asks for 0. Its
  // density of 0 is given, and a given zero must be kept.
  EXPECT_EQ(crate->m_collisionShape, 1);
  EXPECT_EQ(crate->m_density, 0.0f);
  ASSERT_EQ(crate->m_shapePointCount, 4);
  EXPECT_EQ(crate->m_shapePoints[3].x, -8.0f);
  EXPECT_EQ(crate->m_shapePoints[3].y, 4.0f);
  // The event list follows the points.
  EXPECT_GT(crate->m_events[4].count, 0);
}

TEST(ArchiveManifestTest, SpriteLinesWriteWhatTheWritersSpritesDo) {
  lumarc::ArchiveWriter byManifest;
  std::string error;
  ASSERT_TRUE(lumarc::Manifest_ReadText(
      "chunk SPRT\n"
      "  sprite spr_square width=16 height=12 origin_x=8 origin_y=6 frames=0,2\n"
      "  empty\n"
      "  sprite spr_dot width=4 height=4 left=1 right=2 top=1 bottom=2 smooth=1 bbox_mode=2\n"
      "end\n"
      "chunk TPAG\n  region page=0 fields=0,0,16,12,0,0,16,12,16,12\n"
      "  region page=0 fields=0,0,1,1,0,0,1,1,1,1\n  region page=0 fields=0,0,16,12,0,0,16,12,16,12\nend\n",
      "", &byManifest, &error))
      << error;
  lumarc::ArchiveWriter byCalls;
  lumarc::SpriteSpec square;
  square.name = "spr_square";
  square.width = 16;
  square.height = 12;
  square.xOrigin = 8;
  square.yOrigin = 6;
  // The manifest line has no box, so its reader works one out from the size with inclusive edges:
  // 16 - 1 = 15 and 12 - 1 = 11. Direct calls have to give these values themselves.
  square.bboxRight = 15;  // the whole image without a box of its own
  square.bboxBottom = 11;
  square.frames = {0, 2};
  lumarc::SpriteSpec empty;
  empty.present = false;
  lumarc::SpriteSpec dot;
  dot.name = "spr_dot";
  dot.width = dot.height = 4;
  dot.bboxLeft = dot.bboxTop = 1;
  dot.bboxRight = dot.bboxBottom = 2;
  dot.smooth = 1;
  dot.bboxMode = 2;
  byCalls.Sprites({square, empty, dot});
  lumarc::TextureRegionSpec region;
  // Three regions, as many as in the manifest, so that frame 2 of spr_square exists on both sides.
  byCalls.TexturePages({region, region, region});
  lumarc::BuiltArchive fromManifest, fromCalls;
  ASSERT_TRUE(byManifest.Build(&fromManifest, &error)) << error;
  ASSERT_TRUE(byCalls.Build(&fromCalls, &error)) << error;
  // The sprite chunks agree byte for byte (the regions differ and are not compared).
  const auto sprites = [](const lumarc::BuiltArchive& a) {
    // Cuts a chunk's data out of the image by its placement, without the tag and size before it.
    // An archive with no SPRT chunk gives an empty vector.
    for (const lumarc::ChunkPlacement& c : a.chunks) {
      if (c.tag == "SPRT") {
        return std::vector<uint8_t>(a.bytes.begin() + c.dataOffset, a.bytes.begin() + c.dataOffset + c.size);
      }
    }
    return std::vector<uint8_t>();
  };
  EXPECT_EQ(sprites(fromManifest), sprites(fromCalls));
  // Two empty results would compare equal as well, so this makes sure there was a chunk to
  // compare.
  EXPECT_FALSE(sprites(fromCalls).empty());
}

TEST(ArchiveDumpTest, PrintsTheChunkLinesAndTheHeaderOptionsAndLanguages) {
  lumarc::ArchiveWriter w;
  lumarc::BuiltArchive placed;
  const std::vector<uint8_t> image = Build(*Every(&w), &placed);
  const Dumped d = Dump(image);
  ASSERT_EQ(d.result, 0) << d.err;
  std::string chunks;
  // The expected lines come from the writer's placement, in the same form as the load's own log,
  // so the dump has to show each placed chunk with its size and in order.
  for (const lumarc::ChunkPlacement& c : placed.chunks) {
    chunks += "Process Chunk: " + c.tag + "   " + std::to_string(c.size) + "\n";
  }
  // Matching at position 0 means that nothing may come before the chunk lines, and the header
  // section must follow them at once.
  EXPECT_EQ(d.out.rfind(chunks + "header\n", 0), 0u) << d.out;
  // Each line is looked up on its own, so their order is not checked. The quotes in the display
  // name must come out escaped again, and the header flags 0x8011 padded to eight digits.
  for (const char* line : {"  format 16\n", "  display_name \"Display \\\"quoted\\\"\"\n", "  internal_name \"Tarnwhistle\"\n",
                           "  caption none\n", "  version 2 0 0 0\n", "  flags 0x00008011\n",
                           "  identifier ab000000000000000000000000000000\n", "  room_order 2 0 1\n",
                           "  game_speed 50\n", "options\n", "  new_audio 1\n", "  alt_enter 1\n", "  scale -1\n",
                           "  window_colour 0x102030\n", "  sleep_margin 15\n", "  constant \"Colour\" \"c_red\"\n",
                           "languages 1 entries 2\n", "  entries \"yes\" \"no\"\n",
                           "  language \"English\" \"en\" \"Yes\" \"No\"\n"}) {
    EXPECT_NE(d.out.find(line), std::string::npos) << line << d.out;
  }
}

TEST(ArchiveDumpTest, RefusesWhatIsNotASoundArchive) {
  lumarc::ArchiveWriter w;
  w.Header(Header(16));
  std::vector<uint8_t> image = Build(w);
  // The forgeries on the frame use copies, so that image itself is still sound when its header
  // size is damaged at the end.
  std::vector<uint8_t> longer = image;
  longer.push_back(0);
  EXPECT_EQ(Dump(longer).result, 1);
  EXPECT_NE(Dump(longer).err.find("not an archive"), std::string::npos);
  // The frame check is the loader's own: a file not beginning with FORM is no archive to either.
  std::vector<uint8_t> renamed = image;
  std::memcpy(renamed.data(), "FOXM", 4);
  char reason[160];
  // Answers true when there is a problem and writes the reason into the buffer. The dump must
  // print that same reason after its own prefix, and nothing to its normal output.
  EXPECT_TRUE(Archive_FrameProblem(renamed.data(), renamed.size(), reason, sizeof reason));
  EXPECT_EQ(Dump(renamed).result, 1);
  EXPECT_EQ(Dump(renamed).err, std::string("not an archive: ") + reason + "\n");
  EXPECT_EQ(Dump(renamed).out, "");
  // The FORM size still matches here, so the frame passes and the chunk walk has to notice that
  // 65,535 bytes do not fit. The 8 in the message is where the chunk's tag begins, right after
  // FORM and its size.
  archfix::WriteWord(image, 12, 0xFFFF);  // the header's size
  EXPECT_EQ(Dump(image).result, 1);
  EXPECT_NE(Dump(image).err.find("damaged archive: chunk GEN8 at offset 8 runs past the end"), std::string::npos)
      << Dump(image).err;
  // An empty vector may hand over a null pointer along with size 0; that must be refused like any
  // other bad frame.
  EXPECT_EQ(Dump({}).result, 1);
}

}  // namespace
