#pragma once

#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

// Which file a name or a descriptor stands for: device and inode, when
// known.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;  // dev_t, or a volume serial number
  uint64_t inode = 0;   // ino_t, or a file index
};

// Whether two identities are known and name the same file.
inline bool SameIdentity(const FileIdentity& one, const FileIdentity& other) {
  return one.known && other.known && one.device == other.device && one.inode == other.inode;
}

// The file behind an open descriptor.
FileIdentity IdentityOf(int fd);
// The file a name stands for once the system has followed its links; not
// known when there is none.
FileIdentity IdentityOfName(const LineText& name);

}  // namespace kromatix
