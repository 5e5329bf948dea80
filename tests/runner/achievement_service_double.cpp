/*
 * Stands in for the achievement service's posting functions by turning each call into one
 * colon-separated line of text, appended to a shared global record in call order. The two queued
 * forms also return the record's sendOk, which lets a test make a send fail; the other three
 * return nothing.
 */
#include "runner/achievement_service_double.h"

#include "runner/achievement_cache.h"

FakeAchievementService g_FakeAchievements;

bool AchievementService_PostQueued(int32_t kind, const char* name, uint32_t value) {
  // Kind 1, name "a" and value 5 are written as "1:a:5". The entry is added before sendOk is
  // looked at, so a refused post is recorded too.
  g_FakeAchievements.posted.push_back(std::to_string(kind) + ":" + name + ":" + std::to_string(value));
  return g_FakeAchievements.sendOk;
}
bool AchievementService_PostScoreQueued(int32_t kind, const char* name, float value) {
  // std::to_string gives a float six decimals, so 2.5 is written as "2.500000".
  g_FakeAchievements.posted.push_back(std::to_string(kind) + ":" + name + ":" + std::to_string(value));
  return g_FakeAchievements.sendOk;
}
void AchievementService_Post(const char* name, float percent) {
  g_FakeAchievements.posted.push_back(std::string("post:") + name + ":" + std::to_string(percent));
}
void AchievementService_Increment(const char* name, float amount) {
  g_FakeAchievements.posted.push_back(std::string("increment:") + name + ":" + std::to_string(amount));
}
void AchievementService_PostScore(const char* name, int32_t score) {
  g_FakeAchievements.posted.push_back(std::string("score:") + name + ":" + std::to_string(score));
}
