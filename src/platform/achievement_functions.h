// The achievement and leaderboard built-ins (over platform/achievements.h).
#pragma once

void Achievement_RegisterFunctions();
