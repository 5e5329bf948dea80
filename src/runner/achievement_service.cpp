// Alone in its file: a test program links a service of its own in place of these.
#include "runner/achievement_cache.h"

bool AchievementService_PostQueued(int32_t, const char*, uint32_t) { return false; }
bool AchievementService_PostScoreQueued(int32_t, const char*, float) { return false; }
void AchievementService_Post(const char*, float) {}
void AchievementService_Increment(const char*, float) {}
void AchievementService_PostScore(const char*, int32_t) {}
