// The achievement service's posts, linked into the runner tests in place of the runner's
// (achievement_service_double.cpp): each is written down; a test decides whether the pump's posts
// go out.
#pragma once
#include <string>
#include <vector>

struct FakeAchievementService {
  std::vector<std::string> posted;
  bool sendOk = true;
};
extern FakeAchievementService g_FakeAchievements;
