/*
 * Put, Get, Exists and Entries all work from `path`, which the constructor fills in and the
 * destructor walks twice, first to restore access and then to delete. No file stays open between
 * calls, so each call sees what a program has written by then.
 */
#include "scratch_directory.h"

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kromatix_tests {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  // Zero keeps nftw walking when an entry could not be removed.
  return 0;
}

// A folder a test made unwritable is opened up again so it can be emptied.
int OpenUp(const char* path, const struct stat* status, int type, FTW*) {
  // Mode 0500 becomes 0700: deleting a name needs write and search permission on its folder.
  if (type == FTW_D) chmod(path, (status->st_mode & 07777) | S_IRWXU);
  return 0;
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/kromatix-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
  path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Links are removed, never followed.
  nftw(path.c_str(), OpenUp, 16, FTW_PHYS);
  // FTW_DEPTH visits contents before their folder, which must be empty to be removed.
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void ScratchDirectory::Put(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes the file as this statement ends.
  std::ofstream(*this / name, std::ios::binary) << bytes;
}

std::string ScratchDirectory::Get(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  std::stringstream bytes;
  // A missing file gives an empty string, as an empty one does.
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::Exists(const std::string& name) const {
  struct stat status;
  return lstat((*this / name).c_str(), &status) == 0;
}

std::vector<std::string> ScratchDirectory::Entries() const {
  std::vector<std::string> names;
  DIR* listing = opendir(path.c_str());
  if (!listing) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kromatix_tests
