#include "run/claim_ledger.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kromatix {

void PrintTo(ClaimStep step, std::ostream* out) {
  static const char* const kNames[] = {"kDone", "kWait", "kWritten", "kOpenAgain"};
  *out << kNames[static_cast<int>(step)];
}

namespace {

// The PCB files and stand-ins of a case, by number; 0 is none.
FileIdentity File(uint64_t number) { return number == 0 ? FileIdentity{} : FileIdentity{true, 1, number}; }

// The steps a batch takes for one file, in the order its thread takes them:
// StartClaim before the name is opened, TryClaim, RenameStoredSince,
// ReleaseClaims before it is opened again, EndClaims, TryStore, FinishClaim,
// or SettleFailure at any point.
enum class Act { kOpen, kClaim, kRenamedSince, kRelease, kEndClaims, kStore, kFinish, kFail };

struct Step {
  size_t file;
  Act act;
  uint64_t pcb = 0;                   // kClaim: the file opened; kFinish: the file the name holds once stored
  uint64_t standIn = 0;               // kClaim: the stand-in that will take the name
  ClaimStep step = ClaimStep::kDone;  // what kClaim and kStore give
  bool renamed = false;               // what kRenamedSince gives
  int number = 0;                     // kFail: the error number
};

Step OpenName(size_t file) { return {file, Act::kOpen}; }
Step Claim(size_t file, uint64_t pcb, ClaimStep step, uint64_t standIn = 0) {
  return {file, Act::kClaim, pcb, standIn, step};
}
Step RenamedSince(size_t file, bool renamed) { return {file, Act::kRenamedSince, 0, 0, ClaimStep::kDone, renamed}; }
Step Release(size_t file) { return {file, Act::kRelease}; }
Step ClaimsMade(size_t file) { return {file, Act::kEndClaims}; }
Step Store(size_t file, ClaimStep step) { return {file, Act::kStore, 0, 0, step}; }
Step Finish(size_t file, uint64_t stored) { return {file, Act::kFinish, stored}; }
Step Fail(size_t file, int number) { return {file, Act::kFail, 0, 0, ClaimStep::kDone, false, number}; }

struct Interleaving {
  const char* name;
  size_t files;
  std::vector<Step> steps;
  int status;  // the batch's, at the end
};

constexpr ClaimStep kDone = ClaimStep::kDone;
constexpr ClaimStep kWait = ClaimStep::kWait;
constexpr ClaimStep kWritten = ClaimStep::kWritten;
constexpr ClaimStep kOpenAgain = ClaimStep::kOpenAgain;

// The PCB files: A, B; S is A's stand-in, which a rename puts in A's place.
constexpr uint64_t A = 1;
constexpr uint64_t B = 2;
constexpr uint64_t S = 3;

// clang-format off
const Interleaving kInterleavings[] = {
    {"files with their own PCB files store in any order", 2,
     {OpenName(0), Claim(0, A, kDone), ClaimsMade(0), OpenName(1), Claim(1, B, kDone), ClaimsMade(1),
      Store(1, kDone), Finish(1, B), Store(0, kDone), Finish(0, A)}, 0},
    // The rule the rest rests on: no file stores before every earlier one
    // has claimed, or an earlier file could still turn out to own its PCB.
    {"a later file stores only once every earlier file has claimed", 2,
     {OpenName(1), Claim(1, B, kDone), ClaimsMade(1), Store(1, kWait),
      OpenName(0), Claim(0, A, kDone), Store(1, kWait), ClaimsMade(0), Store(1, kDone), Finish(1, B),
      Store(0, kDone), Finish(0, A)}, 0},
    {"one PCB file, the earlier file first: the later one meets 106", 2,
     {OpenName(0), Claim(0, A, kDone), ClaimsMade(0), OpenName(1), Claim(1, A, kWait),
      Store(0, kDone), Finish(0, A), Claim(1, A, kWritten), Fail(1, 106)}, 106},
    {"one PCB file, the later file first: taken over, and the later one meets 106", 2,
     {OpenName(1), Claim(1, A, kDone), ClaimsMade(1), Store(1, kWait),
      OpenName(0), Claim(0, A, kDone), ClaimsMade(0), Store(1, kWait),
      Store(0, kDone), Finish(0, A), Store(1, kWritten), Fail(1, 106)}, 106},
    {"taken over, then the earlier file fails: the later one opens the name again and stores", 2,
     {OpenName(1), Claim(1, A, kDone), ClaimsMade(1), OpenName(0), Claim(0, A, kDone), ClaimsMade(0),
      Fail(0, 2), Store(1, kOpenAgain), Release(1), OpenName(1), Claim(1, A, kDone), ClaimsMade(1),
      Store(1, kDone), Finish(1, A)}, 2},
    {"the earlier file fails while a later one waits to claim: that one opens again", 2,
     {OpenName(0), Claim(0, A, kDone), ClaimsMade(0), OpenName(1), Claim(1, A, kWait), Fail(0, 5),
      Claim(1, A, kOpenAgain), OpenName(1), Claim(1, A, kDone), ClaimsMade(1), Store(1, kDone), Finish(1, A)}, 5},
    {"a name opened before a rename is opened again and meets the stand-in's claim", 2,
     {OpenName(0), Claim(0, A, kDone, S), ClaimsMade(0), OpenName(1), Store(0, kDone), Finish(0, S),
      Claim(1, A, kDone), RenamedSince(1, true), Release(1), OpenName(1), RenamedSince(1, false),
      Claim(1, S, kWritten), Fail(1, 106)}, 106},
    {"a name opened between the rename and its finish waits for the stand-in's owner", 2,
     {OpenName(0), Claim(0, A, kDone, S), ClaimsMade(0), Store(0, kDone), OpenName(1), Claim(1, S, kWait),
      Finish(0, S), Claim(1, S, kWritten), Fail(1, 106)}, 106},
    {"a file stored in place is no rename", 2,
     {OpenName(0), Claim(0, A, kDone, S), ClaimsMade(0), OpenName(1), Store(0, kDone), Finish(0, A),
      RenamedSince(1, false), Claim(1, A, kWritten), Fail(1, 106)}, 106},
    {"failed files need no claim, and the first failure in argument order is the status", 3,
     {Fail(2, 5), Fail(1, 3), OpenName(0), Claim(0, A, kDone), ClaimsMade(0), Store(0, kDone), Finish(0, A)}, 3},
};
// clang-format on

TEST(ClaimLedger, InterleavingsThatOnlyParallelFilesReach) {
  for (const Interleaving& c : kInterleavings) {
    SCOPED_TRACE(c.name);
    ClaimLedger ledger;
    PrepareLedger(ledger, c.files);
    std::vector<FileClaim> claims(c.files);
    for (size_t file = 0; file < c.files; ++file) claims[file].index = file;
    for (size_t at = 0; at < c.steps.size(); ++at) {
      SCOPED_TRACE("step " + std::to_string(at + 1));
      const Step& step = c.steps[at];
      FileClaim& claim = claims[step.file];
      switch (step.act) {
        case Act::kOpen: StartClaim(ledger, claim); break;
        case Act::kClaim: EXPECT_EQ(TryClaim(ledger, claim, File(step.pcb), File(step.standIn)), step.step); break;
        case Act::kRenamedSince: EXPECT_EQ(RenameStoredSince(ledger, claim), step.renamed); break;
        case Act::kRelease: ReleaseClaims(ledger, claim); break;
        case Act::kEndClaims: EndClaims(ledger, claim); break;
        case Act::kStore: EXPECT_EQ(TryStore(ledger, claim), step.step); break;
        case Act::kFinish: FinishClaim(ledger, claim, File(step.pcb)); break;
        case Act::kFail: SettleFailure(ledger, claim, step.number); break;
      }
    }
    EXPECT_EQ(FirstFailure(ledger), c.status);
  }
}

}  // namespace
}  // namespace kromatix
