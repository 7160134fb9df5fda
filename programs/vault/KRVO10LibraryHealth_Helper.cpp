/*
 * Turns the counters of a media type into a score, a set of reasons and a health word.
 * KRVO10LibraryHealth_Init must run first, because it joins the penalty and text tables into the
 * reasons array that the other methods read. Calculate starts at 100 and, for each condition it
 * finds, calls KRVO10LibraryHealth_GetScore, which sets the reason's bit and returns its negative
 * penalty. GetReasons later turns the same bits back into table entries, and GetHealth puts the
 * score into words.
 */
#include "KRVO10LibraryHealth_Helper.h"

// Indexed by reason number, so the order must match KRVO10HealthReason and kPenalties.
const char* const psDescription[kKRVO10HealthReasons] = {
    "No Problem",
    "Overdue Volumes",
    "High Overdue Volumes",
    "No Sync",
    "No Sync for 4 days",
    "No Sync for 10 days",
    "No DR Strategies",
    "No DR Strategies for 4 days",
    "No DR Strategies for 10 days",
    "DR Strategies have errors",
    "All DR Strategies have errors",
    "No Offsite activity",
    "No Offsite activity for 4 days",
    "No Offsite activity for 10 days",
    "Audit failures",
    "Double Move Warnings",
    "Scratch Deficit",
};

namespace {

// Values are zero or negative and are added to the score. The entry for all strategies in error is
// -100, which alone brings the score to 0.
constexpr int kPenalties[kKRVO10HealthReasons] = {0,   -20,  -10, -30, -10, -10, -10, -10, -10,
                                                  -10, -100, -50, -10, -20, -20, -10, -30};

// Penalties for a day count: never, more than 4 days, more than 10 days.
int AgePenalty(const KRVO10LibraryHealthScore* score, uint32_t* bits, uint16_t days, int never,
               int over4, int over10) {
  int sum = 0;
  // Tested first, because the value for never is 0xFFFF and would otherwise pass both age limits
  // below.
  if (days == kKRVO10HealthNever) return KRVO10LibraryHealth_GetScore(score, never, bits);
  // The two steps add up: a sync 12 days ago costs 10 + 10 = 20, one 7 days ago costs 10, and one
  // exactly 4 days ago costs nothing.
  if (days > 4) sum += KRVO10LibraryHealth_GetScore(score, over4, bits);
  if (days > 10) sum += KRVO10LibraryHealth_GetScore(score, over10, bits);
  return sum;
}

}  // namespace

int KRVO10LibraryHealthScore::Calculate(uint32_t* reasonBits, uint32_t overdueVolumes,
                                        uint16_t daysSinceSync, uint16_t daysSinceOffsite,
                                        uint16_t daysSinceDRStrategy, uint16_t drStrategyCount,
                                        uint16_t drStrategiesWithErrors, int auditFailures,
                                        int doubleMoveWarning, int scratchDeficit) {
  const KRVO10LibraryHealthScore* score = this;
  uint32_t bits = 0;
  int sum = 100;
  if (overdueVolumes != 0) sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_OVERDUE, &bits);
  // Comes on top of the first overdue penalty: 12 overdue volumes give 100 - 20 - 10 = 70, while
  // 10 give 80.
  if (overdueVolumes > 10) {
    sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_HIGHOVERDUE, &bits);
  }
  if (auditFailures != 0) sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_AUDIT, &bits);
  sum += AgePenalty(score, &bits, daysSinceSync, KRVO10HEALTH_NOSYNC, KRVO10HEALTH_NOSYNC4,
                    KRVO10HEALTH_NOSYNC10);
  // Without strategies there is one penalty and the age is not looked at.
  if (drStrategyCount == 0) {
    sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_NODR, &bits);
  } else {
    // The count is not zero here, so equality means that there are errors and all strategies have
    // them. Testing for any error first would hide this case.
    if (drStrategiesWithErrors == drStrategyCount) {
      sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_DRALLERRORS, &bits);
    } else if (drStrategiesWithErrors != 0) {
      sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_DRERRORS, &bits);
    }
    // "Never" reads as a very old strategy: both age reasons.
    if (daysSinceDRStrategy > 4) {
      sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_NODR4, &bits);
    }
    if (daysSinceDRStrategy > 10) {
      sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_NODR10, &bits);
    }
  }
  sum += AgePenalty(score, &bits, daysSinceOffsite, KRVO10HEALTH_NOOFFSITE, KRVO10HEALTH_NOOFFSITE4,
                    KRVO10HEALTH_NOOFFSITE10);
  if (doubleMoveWarning != 0) {
    sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_DOUBLEMOVE, &bits);
  }
  if (scratchDeficit != 0) sum += KRVO10LibraryHealth_GetScore(score, KRVO10HEALTH_SCRATCH, &bits);
  *reasonBits = bits;
  // Penalties can add up to more than 100. The floor also matters to GetHealth, whose unsigned
  // parameter would turn a negative score into a huge one that reads "Ideal".
  return sum < 0 ? 0 : sum;
}

// The pointers lead into this object's reasons array and are valid only as long as it is. Once max
// entries are stored, the remaining bits are ignored.
unsigned KRVO10LibraryHealthScore::GetReasons(uint32_t reasonBits,
                                              const KRVO10LibraryHealthReason** out,
                                              unsigned max) const {
  unsigned stored = 0;
  for (unsigned n = 0; n < kKRVO10HealthReasons && stored < max; ++n) {
    if ((reasonBits & (1u << n)) != 0) out[stored++] = &reasons[n];
  }
  return stored;
}

// The bands are 100, 90 to 99, 70 to 89, 50 to 69 and 1 to 49, with 0 apart from the last one.
const char* KRVO10LibraryHealthScore::GetHealth(unsigned score) {
  if (score > 99) return "Ideal";
  if (score > 89) return "Good";
  if (score > 69) return "OK";
  if (score > 49) return "Not ideal";
  if (score == 0) return "Non-Recoverable";
  return "Critical";
}

void KRVO10LibraryHealth_Init(KRVO10LibraryHealthScore* score) {
  *score = {};
  for (unsigned n = 0; n < kKRVO10HealthReasons; ++n) {
    score->reasons[n] = {kPenalties[n], psDescription[n]};
  }
}

// The reason must lie from 0 to kKRVO10HealthReasons - 1, as it is used both as a shift and as an
// index without a check. Earlier bits are kept, so *reasonBits must start at zero.
int KRVO10LibraryHealth_GetScore(const KRVO10LibraryHealthScore* score, int reason,
                                 uint32_t* reasonBits) {
  *reasonBits |= 1u << reason;
  return score->reasons[reason].penalty;
}
