#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_map>

#include "textio/system/file_identity.h"

namespace kromatix {

// The claim ledger of a batch: which file writes which PCB file, and when
// it may store it.
//
// Files are numbered in argument order. Each claims the PCB file that the
// kernel opened for it (the file it is, not its name), and stores it only
// once every earlier file has made its claims; so where two files have the
// same PCB file, the earlier one writes it and the later one meets error
// 106, however many files are converted at the same time and whichever
// gets there first:
//   - a later file that claimed first has its claim taken over, and waits
//     at its store for the earlier file's outcome;
//   - an earlier file that fails gives its claim up, and a later one that
//     waited for it opens the name again;
//   - a PCB file stored by renaming its stand-in over the name is a new
//     file: the stand-in is claimed with the target, and a name opened
//     before such a rename is opened again.
//
// The ledger itself never waits. A step either is done or says kWait:
// another file must move first. ClaimTarget and AwaitStore then sleep until
// the ledger changes and take the same step again; a test takes the steps
// itself, one file after another on one thread, in any interleaving.
//
// Lock order: there is none to keep, as no lock is ever taken while
// another is held. A shard's lock guards its claims and passLock the files
// that have made their claims and the first failure; each is let go
// before the next is taken, and before waitLock, which only a thread that
// sleeps or wakes the sleepers takes.

// Which file a claim is for.
struct ClaimKey {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const ClaimKey&) const = default;
};

// Where one file stands with its claims: kept by the thread that converts
// the file, and changed by the ledger's steps alone.
struct FileClaim {
  size_t index = 0;      // in argument order
  bool passed = false;   // its claims are made (or it needs none, or it failed)
  bool claimed = false;  // `key` is claimed for it
  bool waited = false;   // its claim of `key` waits for an earlier file's outcome
  ClaimKey key;
  bool standInClaimed = false;  // and the stand-in that will take its name
  ClaimKey standInKey;
  uint64_t renamesSeen = 0;  // renames stored before its PCB name was opened
};

enum class ClaimStep {
  kDone,       // claimed, or free to store
  kWait,       // another file must move first: the same step again once it has
  kWritten,    // an earlier file of this run stored this PCB file: error 106
  kOpenAgain,  // the claim is gone, or the name may hold another file: opened again
};

inline constexpr size_t kClaimShards = 64;

struct ClaimLedger {
  struct Claim {
    size_t owner;   // the file that claimed it
    bool finished;  // stored
  };
  struct KeyHash {
    size_t operator()(const ClaimKey& key) const noexcept {
      return static_cast<size_t>((key.inode * 0x9E3779B97F4A7C15u) ^ key.device);
    }
  };
  struct Shard {
    std::mutex lock;
    std::unordered_map<ClaimKey, Claim, KeyHash> claims;
  };
  // Every PCB file this run has written or is writing, by the file it is;
  // looked up in constant time, in shards so that threads seldom meet.
  std::array<Shard, kClaimShards> shards;
  std::atomic<size_t> takeOvers{0};  // claims taken over from a later file, ever
  // PCB files stored under a new identity (a stand-in renamed over the
  // name), ever: a name opened before one of those may hold a file gone.
  std::atomic<uint64_t> renamesStored{0};

  std::mutex passLock;  // guards passedAbove, firstFailure and status
  // Every file before passedBelow has made its claims; those after it that
  // have are in passedAbove.
  std::atomic<size_t> passedBelow{0};
  std::set<size_t> passedAbove;
  size_t firstFailure = SIZE_MAX;
  int status = 0;  // the error number of the first failure in argument order

  // Where a thread sleeps until the ledger changes.
  std::mutex waitLock;
  std::condition_variable changed;
  std::atomic<uint64_t> changes{0};
  std::atomic<int> sleeping{0};
};

// Room for the claims of a batch of `files` files.
void PrepareLedger(ClaimLedger& ledger, size_t files);

// Claim, from the open of the PCB name:
//   StartClaim before the name is opened; ClaimTarget for the file opened
//   (`target`) and, where it is known, the stand-in that will take its name;
//   then, once done, RenameStoredSince tells whether the name may hold
//   another file by now (ReleaseClaims, and the name is opened again);
//   EndClaims once the file holds its claims, or needs none.
void StartClaim(ClaimLedger& ledger, FileClaim& claim);
// kDone; kWait while an earlier file is still writing the target; kWritten;
// kOpenAgain when the earlier file waited for gave it up or put a new file
// in its place.
ClaimStep TryClaim(ClaimLedger& ledger, FileClaim& claim, const FileIdentity& target, const FileIdentity& standIn);
ClaimStep ClaimTarget(ClaimLedger& ledger, FileClaim& claim, const FileIdentity& target, const FileIdentity& standIn);
bool RenameStoredSince(const ClaimLedger& ledger, const FileClaim& claim);
// Gives up the file's claims, where they are still its own.
void ReleaseClaims(ClaimLedger& ledger, FileClaim& claim);
void EndClaims(ClaimLedger& ledger, FileClaim& claim);

// Await the store: kDone once every earlier file has made its claims and
// this file's claim still stands; kWait; kWritten when an earlier file took
// the claim over and stored; kOpenAgain when it took it over and gave it up.
ClaimStep TryStore(ClaimLedger& ledger, FileClaim& claim);
ClaimStep AwaitStore(ClaimLedger& ledger, FileClaim& claim);

// Finish: the claim of the stored PCB file now stands for `stored`, the
// file its name holds, before the claims of the file opened and of the
// stand-in go.
void FinishClaim(ClaimLedger& ledger, FileClaim& claim, const FileIdentity& stored);

// Settle a failure: the file's claims go, later files need not wait for it,
// and its error number is the batch's status if it is the first failure in
// argument order.
void SettleFailure(ClaimLedger& ledger, FileClaim& claim, int number);
// The error number of the first failure in argument order; 0 if none.
int FirstFailure(ClaimLedger& ledger);

}  // namespace kromatix
