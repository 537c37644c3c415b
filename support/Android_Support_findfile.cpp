// Depth-first search for a file by the end of its name.
#include <dirent.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "tarvik/support.h"

namespace {

constexpr size_t kPathBuffer = 4096;
constexpr unsigned char kTypeDirectory = 4;  // the listing's code for a directory
constexpr uint32_t kFirstRoom = 4;
constexpr uint32_t kGrowBy = 10;

struct Entry {
  char name[256];
  unsigned char type;
};

// Byte order, so capitals sort before small letters, unlike the suffix match in endsWith(), which
// ignores case.
int AS_alphasort(const void *a, const void *b) {
  return std::strcmp(static_cast<const Entry *>(a)->name, static_cast<const Entry *>(b)->name);
}

// One directory's listing, released with its open directory on every return.
class Listing {
 public:
  ~Listing() {
    MemPtrFree(entries_);
    if (dir_ != nullptr) closedir(dir_);
  }

  // On false, whatever was opened or allocated is left to the destructor, and FindFile() drops the
  // folder.
  bool read(const char *folder) {
    dir_ = opendir(folder);
    if (dir_ == nullptr) return false;
    while (const dirent *d = readdir(dir_)) {
      if (count_ == room_ && !grow()) return false;
      Entry &e = entries_[count_++];
      const size_t n = strnlen(d->d_name, sizeof e.name - 1);
      std::memcpy(e.name, d->d_name, n);
      e.name[n] = 0;
      e.type = d->d_type;
    }
    // Closed before the caller descends, so a deep tree does not hold one open directory per
    // level.
    closedir(dir_);
    dir_ = nullptr;
    if (count_ > 1) std::qsort(entries_, count_, sizeof(Entry), AS_alphasort);
    return true;
  }

  uint32_t count() const { return count_; }
  const Entry &operator[](uint32_t i) const { return entries_[i]; }

 private:
  // Room goes 0, 4, 14, 24. The old block is freed only after its entries are copied, so a failed
  // allocation leaves the listing as it was.
  bool grow() {
    const uint32_t room = room_ == 0 ? kFirstRoom : room_ + kGrowBy;
    auto *bigger = static_cast<Entry *>(MemPtrNew(room * sizeof(Entry)));
    if (bigger == nullptr) return false;
    if (count_) MemMove(bigger, entries_, count_ * sizeof(Entry));
    MemPtrFree(entries_);
    entries_ = bigger;
    room_ = room;
    return true;
  }

  DIR *dir_ = nullptr;
  Entry *entries_ = nullptr;
  uint32_t count_ = 0, room_ = 0;
};

bool endsWith(const char *name, const char *suffix) {
  const size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && strcasecmp(name + (n - s), suffix) == 0;
}

bool isDots(const char *name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

// folder is joined to names as it stands, so it must end in a slash; result must have room for the
// joined path and is written only on a match. Returns 1 when found, else 0.
extern "C" TRV_API int FindFile(const char *folder, const char *suffix, char *result) {
  Listing listing;
  if (!listing.read(folder)) return 0;
  const size_t folderLen = std::strlen(folder);
  // Last name first: with a.prc and b.prc in one folder, b.prc is found.
  for (uint32_t i = listing.count(); i-- > 0;) {
    const Entry &e = listing[i];
    const size_t nameLen = std::strlen(e.name);
    // Tested before the type, so a directory whose name ends in suffix is a match too, and is not
    // entered.
    if (endsWith(e.name, suffix)) {
      std::memcpy(result, folder, folderLen);
      std::memcpy(result + folderLen, e.name, nameLen + 1);
      return 1;
    }
    if (e.type != kTypeDirectory || isDots(e.name)) continue;
    // A sub-folder whose path would not fit is passed over, like one that
    // cannot be opened.
    if (folderLen + nameLen + 2 > kPathBuffer) continue;
    char sub[kPathBuffer];
    std::memcpy(sub, folder, folderLen);
    std::memcpy(sub + folderLen, e.name, nameLen);
    sub[folderLen + nameLen] = '/';
    sub[folderLen + nameLen + 1] = 0;
    if (FindFile(sub, suffix, result) == 1) return 1;
  }
  return 0;
}
