// CD audio: the cd_* builtins and MCI_command go to the media-command stand-in, which never finds a
// disc; a fake drive shows the commands they send when one is there.
#include "audio/cd_audio.h"
#include "audio/sound_hardware.h"
#include "cd_command_double.h"
#include "services_fixture.h"

using vm::Num;
using vm::Str;

namespace {

struct Drive {
  bool fake = false;  // false: everything goes on to the stand-in
  std::string mode = "stopped";
  std::string position = "02:12:34:05";
  std::vector<std::string> sent;
};
Drive g_drive;

int32_t Send(const char* command, char* reply, size_t size) {
  g_drive.sent.emplace_back(command);
  if (!g_drive.fake) return Mci_SendString(command, reply, size);
  std::string answer;
  const std::string c = command;
  if (c == "status cdaudio media present") answer = "true";
  if (c == "status cdaudio number of tracks") answer = "12";
  if (c == "status cdaudio mode") answer = g_drive.mode;
  if (c == "status cdaudio position") answer = g_drive.position;
  if (c.rfind("status cdaudio length", 0) == 0) answer = "183000";
  std::snprintf(reply, size, "%s", answer.c_str());
  return 0;
}

class cd_Audio : public AudioServicesTest {
 protected:
  void SetUp() override {
    AudioServicesTest::SetUp();
    g_drive = Drive{};
    CDCommandDouble_Use(&Send);
  }
  void TearDown() override {
    CDCommandDouble_Use(nullptr);
    AudioServicesTest::TearDown();
  }
  // The commands sent since the last call, one a line.
  static std::string Sent() {
    std::string out;
    for (const std::string& s : g_drive.sent) out += s + "\n";
    g_drive.sent.clear();
    return out;
  }
};

TEST_F(cd_Audio, WithoutADiscQueriesAnswer0AndNothingPlays) {
  for (const char* fn : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length", "cd_position",
                         "cd_track_position"}) {
    EXPECT_EQ(Call(fn), 0.0) << fn;
  }
  EXPECT_EQ(Call("cd_track_length", {Num(1)}), 0.0);
  Sent();
  Call("cd_play", {Num(1), Num(3)});
  Call("cd_stop");
  EXPECT_EQ(Sent(),
            "open cdaudio\nstatus cdaudio media present\n"
            "open cdaudio\nstatus cdaudio media present\n");
  // A script's command reaches only the stand-in, which hands nothing on.
  EXPECT_EQ(Text("MCI_command", {Str("status cdaudio mode")}), "");
  EXPECT_EQ(Text("MCI_command", {Str("open \"x.mp3\" alias m")}), "");
}

TEST_F(cd_Audio, AFakeTwelveTrackDiscGetsTheseCommands) {
  g_drive.fake = true;
  struct Case {
    double first, last;
    const char* sent;
  };
  const Case plays[] = {
      {0, 99, "play cdaudio from 1\n"},
      {2, 5, "play cdaudio from 2 to 6\n"},
      {3, 2, ""},
  };
  for (const Case& c : plays) {
    Sent();
    Call("cd_play", {Num(c.first), Num(c.last)});
    const std::string sent = Sent();
    const std::string head = "open cdaudio\nstatus cdaudio media present\nset cdaudio time format tmsf wait\n";
    ASSERT_EQ(sent.compare(0, head.size(), head), 0) << sent;
    const std::string tail = sent.substr(head.size());
    // Past the head, a play asks for the track count and then plays.
    if (*c.sent == '\0') {
      EXPECT_EQ(tail, "") << c.first << " " << c.last;
    } else {
      EXPECT_EQ(tail.substr(tail.size() - std::strlen(c.sent)), c.sent) << c.first << " " << c.last;
    }
  }

  EXPECT_EQ(Call("cd_track_position"), 754000.0);  // (12 x 60 + 34) x 1000
  g_drive.position = "02:1";
  EXPECT_EQ(Call("cd_track_position"), 0.0);  // fields past the reply are not read
  g_drive.position = "02:12:34:05";
  EXPECT_EQ(Call("cd_track"), 2.0);
  EXPECT_EQ(Call("cd_number"), 12.0);
  EXPECT_EQ(Call("cd_paused"), 1.0);  // stopped counts as paused
  EXPECT_EQ(Call("cd_track_length", {Num(13)}), 0.0);
  EXPECT_EQ(Call("cd_track_length", {Num(3)}), 183000.0);

  Sent();
  Call("cd_set_track_position", {Num(75000)});
  std::string sent = Sent();
  EXPECT_NE(sent.find("set cdaudio time format tmsf wait\nopen cdaudio\nopen cdaudio\nstatus cdaudio media present\n"
                      "status cdaudio mode\nseek cdaudio to 2:1:15\nset cdaudio time format tmsf\n"),
            std::string::npos)
      << sent;
  g_drive.mode = "playing";
  Call("cd_set_track_position", {Num(75000)});
  sent = Sent();
  EXPECT_NE(sent.find("play cdaudio from 2:1:15\nset cdaudio time format tmsf\n"), std::string::npos) << sent;
  EXPECT_EQ(Text("MCI_command", {Str("status cdaudio mode")}), "playing");
}

}  // namespace
