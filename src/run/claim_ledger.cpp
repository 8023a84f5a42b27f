#include "run/claim_ledger.h"

namespace kromatix {

namespace {

using Claim = ClaimLedger::Claim;
using Shard = ClaimLedger::Shard;

ClaimKey KeyOf(const FileIdentity& identity) { return {identity.device, identity.inode}; }

Shard& ShardOf(ClaimLedger& ledger, const ClaimKey& key) {
  return ledger.shards[ClaimLedger::KeyHash{}(key) % kClaimShards];
}

// A change another file may wait for has been made: whoever sleeps wakes.
void Settled(ClaimLedger& ledger) {
  ledger.changes.fetch_add(1);
  if (ledger.sleeping.load() == 0) return;
  const std::lock_guard<std::mutex> held(ledger.waitLock);
  ledger.changed.notify_all();
}

// Sleeps until the ledger has changed since `seen`. A change made between
// reading `seen` and sleeping is seen here: it counted before the sleeper
// did, or it wakes the sleeper.
void AwaitChange(ClaimLedger& ledger, uint64_t seen) {
  std::unique_lock<std::mutex> held(ledger.waitLock);
  ++ledger.sleeping;
  ledger.changed.wait(held, [&] { return ledger.changes.load() != seen; });
  --ledger.sleeping;
}

// Takes `step` until it no longer has to wait.
template <typename Step>
ClaimStep UntilSettled(ClaimLedger& ledger, Step step) {
  for (;;) {
    const uint64_t seen = ledger.changes.load();
    const ClaimStep result = step();
    if (result != ClaimStep::kWait) return result;
    AwaitChange(ledger, seen);
  }
}

void Release(ClaimLedger& ledger, size_t owner, bool& claimed, const ClaimKey& key) {
  if (!claimed) return;
  claimed = false;
  Shard& shard = ShardOf(ledger, key);
  const std::lock_guard<std::mutex> held(shard.lock);
  const auto found = shard.claims.find(key);
  if (found != shard.claims.end() && found->second.owner == owner && !found->second.finished) {
    shard.claims.erase(found);
  }
}

}  // namespace

void PrepareLedger(ClaimLedger& ledger, size_t files) {
  for (Shard& shard : ledger.shards) shard.claims.reserve(files / kClaimShards + 1);
}

void StartClaim(ClaimLedger& ledger, FileClaim& claim) { claim.renamesSeen = ledger.renamesStored.load(); }

ClaimStep TryClaim(ClaimLedger& ledger, FileClaim& claim, const FileIdentity& target, const FileIdentity& standIn) {
  const ClaimKey key = KeyOf(target);
  bool tookOver = false;
  bool written = false;
  {
    Shard& shard = ShardOf(ledger, key);
    const std::lock_guard<std::mutex> held(shard.lock);
    const auto found = shard.claims.find(key);
    if (found == shard.claims.end()) {
      // The file waited for gave its claim up or stored a new file in its
      // place: what the name holds now is looked at again.
      if (claim.waited) {
        claim.waited = false;
        return ClaimStep::kOpenAgain;
      }
      shard.claims.emplace(key, Claim{claim.index, false});
    } else if (found->second.finished) {
      written = true;
    } else if (found->second.owner > claim.index) {
      // A later file opened it first: it waits for this one at its store.
      found->second.owner = claim.index;
      ++ledger.takeOvers;
      tookOver = true;
    } else {
      claim.waited = true;
      return ClaimStep::kWait;
    }
  }
  claim.waited = false;
  if (written) {
    // Nothing more to claim: later files need not wait for this one.
    EndClaims(ledger, claim);
    return ClaimStep::kWritten;
  }
  claim.claimed = true;
  claim.key = key;
  // A file that opens the name once the stand-in is renamed over it meets
  // this claim too.
  if (standIn.known) {
    claim.standInKey = KeyOf(standIn);
    Shard& shard = ShardOf(ledger, claim.standInKey);
    const std::lock_guard<std::mutex> held(shard.lock);
    shard.claims.insert_or_assign(claim.standInKey, Claim{claim.index, false});
    claim.standInClaimed = true;
  }
  if (tookOver) Settled(ledger);
  return ClaimStep::kDone;
}

ClaimStep ClaimTarget(ClaimLedger& ledger, FileClaim& claim, const FileIdentity& target, const FileIdentity& standIn) {
  return UntilSettled(ledger, [&] { return TryClaim(ledger, claim, target, standIn); });
}

bool RenameStoredSince(const ClaimLedger& ledger, const FileClaim& claim) {
  return ledger.renamesStored.load() != claim.renamesSeen;
}

void ReleaseClaims(ClaimLedger& ledger, FileClaim& claim) {
  Release(ledger, claim.index, claim.claimed, claim.key);
  Release(ledger, claim.index, claim.standInClaimed, claim.standInKey);
  Settled(ledger);
}

void EndClaims(ClaimLedger& ledger, FileClaim& claim) {
  if (claim.passed) return;
  claim.passed = true;
  {
    const std::lock_guard<std::mutex> held(ledger.passLock);
    size_t below = ledger.passedBelow.load();
    if (claim.index != below) {
      ledger.passedAbove.insert(claim.index);
      return;
    }
    ++below;
    while (!ledger.passedAbove.empty() && *ledger.passedAbove.begin() == below) {
      ledger.passedAbove.erase(ledger.passedAbove.begin());
      ++below;
    }
    ledger.passedBelow.store(below);
  }
  Settled(ledger);
}

ClaimStep TryStore(ClaimLedger& ledger, FileClaim& claim) {
  if (ledger.passedBelow.load() < claim.index) return ClaimStep::kWait;
  // Every earlier file has made its claims: none can take this one over
  // from now on, and none has unless some claim was ever taken over.
  if (!claim.claimed || ledger.takeOvers.load() == 0) return ClaimStep::kDone;
  Shard& shard = ShardOf(ledger, claim.key);
  const std::lock_guard<std::mutex> held(shard.lock);
  const auto found = shard.claims.find(claim.key);
  if (found != shard.claims.end() && found->second.owner == claim.index) return ClaimStep::kDone;
  if (found == shard.claims.end()) {
    claim.claimed = false;
    return ClaimStep::kOpenAgain;
  }
  if (found->second.finished) {
    claim.claimed = false;
    return ClaimStep::kWritten;
  }
  // The earlier file that took it over decides.
  return ClaimStep::kWait;
}

ClaimStep AwaitStore(ClaimLedger& ledger, FileClaim& claim) {
  return UntilSettled(ledger, [&] { return TryStore(ledger, claim); });
}

void FinishClaim(ClaimLedger& ledger, FileClaim& claim, const FileIdentity& stored) {
  if (claim.claimed && !(stored.known && KeyOf(stored) == claim.key)) ++ledger.renamesStored;
  if (stored.known) {
    const ClaimKey key = KeyOf(stored);
    Shard& shard = ShardOf(ledger, key);
    const std::lock_guard<std::mutex> held(shard.lock);
    shard.claims.insert_or_assign(key, Claim{claim.index, true});
  }
  ReleaseClaims(ledger, claim);
}

void SettleFailure(ClaimLedger& ledger, FileClaim& claim, int number) {
  ReleaseClaims(ledger, claim);
  EndClaims(ledger, claim);
  const std::lock_guard<std::mutex> held(ledger.passLock);
  if (claim.index < ledger.firstFailure) {
    ledger.firstFailure = claim.index;
    ledger.status = number;
  }
}

int FirstFailure(ClaimLedger& ledger) {
  const std::lock_guard<std::mutex> held(ledger.passLock);
  return ledger.status;
}

}  // namespace kromatix
