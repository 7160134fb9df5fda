// Rates the health of one customer's media type from the counters the server keeps: a score
// from 0 to 100, the reasons that lowered it with their penalties, and a health word.
#pragma once

#include <cstdint>

constexpr unsigned kKRVO10HealthReasons = 17;
constexpr uint16_t kKRVO10HealthNever = 0xFFFF;  // a day count that means never

// Reason numbers; reason n has the bit 1 << n.
enum KRVO10HealthReason : int {
  KRVO10HEALTH_NOPROBLEM = 0,
  KRVO10HEALTH_OVERDUE = 1,
  KRVO10HEALTH_HIGHOVERDUE = 2,
  KRVO10HEALTH_NOSYNC = 3,
  KRVO10HEALTH_NOSYNC4 = 4,
  KRVO10HEALTH_NOSYNC10 = 5,
  KRVO10HEALTH_NODR = 6,
  KRVO10HEALTH_NODR4 = 7,
  KRVO10HEALTH_NODR10 = 8,
  KRVO10HEALTH_DRERRORS = 9,
  KRVO10HEALTH_DRALLERRORS = 10,
  KRVO10HEALTH_NOOFFSITE = 11,
  KRVO10HEALTH_NOOFFSITE4 = 12,
  KRVO10HEALTH_NOOFFSITE10 = 13,
  KRVO10HEALTH_AUDIT = 14,
  KRVO10HEALTH_DOUBLEMOVE = 15,
  KRVO10HEALTH_SCRATCH = 16,
};

struct KRVO10LibraryHealthReason {
  int penalty;
  const char* text;
};

struct KRVO10LibraryHealthScore {
  KRVO10LibraryHealthReason reasons[kKRVO10HealthReasons];

  // Score from 0 to 100; the reasons found are stored in *reasonBits. The last three
  // counters count only as zero or non-zero.
  int Calculate(uint32_t* reasonBits, uint32_t overdueVolumes, uint16_t daysSinceSync,
                uint16_t daysSinceOffsite, uint16_t daysSinceDRStrategy, uint16_t drStrategyCount,
                uint16_t drStrategiesWithErrors, int auditFailures, int doubleMoveWarning,
                int scratchDeficit);
  // Pointers to the entries of the set reasons, in reason order, at most max; returns the count.
  unsigned GetReasons(uint32_t reasonBits, const KRVO10LibraryHealthReason** out,
                      unsigned max) const;
  // The health word of a score.
  static const char* GetHealth(unsigned score);
};

extern const char* const psDescription[kKRVO10HealthReasons];

void KRVO10LibraryHealth_Init(KRVO10LibraryHealthScore* score);
// Sets the reason's bit and returns its penalty.
int KRVO10LibraryHealth_GetScore(const KRVO10LibraryHealthScore* score, int reason,
                                 uint32_t* reasonBits);
