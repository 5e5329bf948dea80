// The archive writer's source folders (the manifest), the fixture the program carries, and the
// text dump of an archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive_support.h"
#include "archive/archive.h"
#include "archive/archive_dump.h"
#include "archive/languages.h"
#include "archive/options.h"
#include "tools/archive_manifest.h"

using archfix::Build;
using archfix::Header;
using archfix::Load;

namespace {

// What Archive_Dump writes to its two streams, and its answer.
struct Dumped {
  int result;
  std::string out;
  std::string err;
};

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

lumarc::ArchiveWriter* Every(lumarc::ArchiveWriter* w) {
  lumarc::HeaderSpec h = Header(16, 2);
  h.displayName = "Display \"quoted\"";
  h.internalName = "Tarnwhistle";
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
  o.constants = {{"@@SleepMargin", "15"}, {"Colour", "c_red"}};
  w->Options(o);
  lumarc::LanguageSpec l;
  l.entries = {"yes", "no"};
  l.languages = {{"English", "en", {"Yes", "No"}}};
  w->Languages(l);
  w->Raw("EXTN", {});
  w->Scripts({{true, "scr_a", 0}, {false, std::nullopt, 0}});
  w->GlobalInit({1});
  w->Code({{"a", {1, 0xA0000000, 2, 0xA0000000, 3, 0}, 2, 1, "", 0}, {"b", {}, 0, 0, "a", 8}});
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
  };
  for (const auto& c : cases) {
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

  const lumarc::ChunkSupplier refusing = [](const std::string&, lumarc::ArchiveWriter*, std::string* why) {
    *why = "no art";
    return false;
  };
  lumarc::ArchiveWriter refused;
  EXPECT_FALSE(lumarc::Manifest_ReadText(text, "", &refused, &error, &refusing));
  EXPECT_EQ(error, "archive.txt:8: chunk SPRT: no art");
}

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
    at = r.out.find(std::string("Process Chunk: ") + tag, at);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << r.out;
  }
}

TEST(ArchiveDumpTest, PrintsTheChunkLinesAndTheHeaderOptionsAndLanguages) {
  lumarc::ArchiveWriter w;
  lumarc::BuiltArchive placed;
  const std::vector<uint8_t> image = Build(*Every(&w), &placed);
  const Dumped d = Dump(image);
  ASSERT_EQ(d.result, 0) << d.err;
  std::string chunks;
  for (const lumarc::ChunkPlacement& c : placed.chunks) {
    chunks += "Process Chunk: " + c.tag + "   " + std::to_string(c.size) + "\n";
  }
  EXPECT_EQ(d.out.rfind(chunks + "header\n", 0), 0u) << d.out;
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
  std::vector<uint8_t> longer = image;
  longer.push_back(0);
  EXPECT_EQ(Dump(longer).result, 1);
  EXPECT_NE(Dump(longer).err.find("not an archive"), std::string::npos);
  // The frame check is the loader's own: a file not beginning with FORM is no archive to either.
  std::vector<uint8_t> renamed = image;
  std::memcpy(renamed.data(), "FOXM", 4);
  char reason[160];
  EXPECT_TRUE(Archive_FrameProblem(renamed.data(), renamed.size(), reason, sizeof reason));
  EXPECT_EQ(Dump(renamed).result, 1);
  EXPECT_EQ(Dump(renamed).err, std::string("not an archive: ") + reason + "\n");
  EXPECT_EQ(Dump(renamed).out, "");
  archfix::WriteWord(image, 12, 0xFFFF);  // the header's size
  EXPECT_EQ(Dump(image).result, 1);
  EXPECT_NE(Dump(image).err.find("damaged archive: chunk GEN8 at offset 8 runs past the end"), std::string::npos)
      << Dump(image).err;
  EXPECT_EQ(Dump({}).result, 1);
}

}  // namespace
