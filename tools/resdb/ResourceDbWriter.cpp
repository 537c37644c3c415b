/*
 * Lays out a resource database in memory and puts finished images on disk as a set. Added
 * resources wait in a list until release() sizes the image, fills header and directory, and moves
 * the bytes over; build() does the same on a copy, so the writer can be used again. writeFile()
 * turns exceptions from building into an error text, then hands the image to
 * writeFilesAtomically(). That function works in two phases, temporaries first and renames second,
 * and reports failures through errno, which the helpers therefore preserve.
 */
#include "tools/resdb/ResourceDbWriter.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace trvtools {
namespace {

constexpr size_t kHeaderSize = 76;
constexpr size_t kEntrySize = 10;
constexpr uint16_t kResourceDbAttribute = 0x0001;

void putBe16(Bytes &out, size_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
void putBe32(Bytes &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace

ResourceDbWriter::ResourceDbWriter(std::string name, uint32_t dbType, uint32_t creator)
    : name_(std::move(name)), dbType_(dbType), creator_(creator) {}

void ResourceDbWriter::add(uint32_t type, uint16_t number, Bytes bytes) {
  resources_.push_back({type, number, std::move(bytes)});
}

void ResourceDbWriter::add(uint32_t type, uint16_t number, std::string_view bytes) {
  add(type, number, Bytes(bytes.begin(), bytes.end()));
}

Bytes ResourceDbWriter::build() const {
  ResourceDbWriter copy = *this;
  return copy.release();
}

Bytes ResourceDbWriter::release() {
  // The count field has 16 bits. Both size checks run before any resource is given up, so a throw
  // here leaves the writer as it was.
  if (resources_.size() > 0xFFFF) throw std::length_error("more than 65535 resources");
  // Two resources of 3 and 5 bytes give a directory end of 76 + 2 + 20 = 98, offsets 98 and 101,
  // and a total of 106.
  const size_t dirEnd = kHeaderSize + 2 + kEntrySize * resources_.size();
  size_t total = dirEnd;
  for (const Resource &r : resources_) total += r.bytes.size();
  if (total > 0xFFFFFFFFu) throw std::length_error("database larger than 4 GiB");

  Bytes out(total, 0);
  // At most 31 bytes are copied into the zero-filled image, so byte 31 stays zero and ends the
  // name.
  std::memcpy(out.data(), name_.data(), std::min<size_t>(name_.size(), 31));
  putBe16(out, 32, kResourceDbAttribute);
  putBe32(out, 60, dbType_);
  putBe32(out, 64, creator_);
  putBe16(out, kHeaderSize, uint16_t(resources_.size()));

  size_t entry = kHeaderSize + 2, offset = dirEnd;
  for (Resource &r : resources_) {
    putBe32(out, entry, r.type);
    putBe16(out, entry + 4, r.number);
    putBe32(out, entry + 6, uint32_t(offset));
    if (!r.bytes.empty()) std::memcpy(out.data() + offset, r.bytes.data(), r.bytes.size());
    entry += kEntrySize;
    offset += r.bytes.size();
    // Assigning an empty vector gives the buffer back at once, where clear() would keep its
    // capacity.
    r.bytes = Bytes();
  }
  resources_.clear();
  return out;
}

bool ResourceDbWriter::writeFile(const std::string &path, std::string *error) const {
  Bytes image;
  try {
    image = build();
  } catch (const std::exception &e) {
    if (error) *error = path + ": " + e.what();
    return false;
  }
  return writeFileAtomically(path, image, error);
}

// The folder is joined as given, so it must bring its own trailing separator. An id of 0x6C676E65
// appends "engl".
std::string ResourceDbWriter::fileName(const std::string &folder, uint32_t id) {
  std::string name = folder;
  for (int k = 0; k < 4; ++k) {
    const char c = char(id >> (8 * k));
    if (c == 0) break;
    name += c;
  }
  return name + ".prc";
}

bool writeFileAtomically(const std::string &path, const Bytes &bytes, std::string *error) {
  return writeFilesAtomically({{path, &bytes}}, error);
}

namespace {

std::string temporaryOf(const std::string &path) { return path + ".tmp-" + std::to_string(getpid()); }

bool writeTemporary(const std::string &tmp, const Bytes &bytes) {
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose can overwrite errno, so the cause of a failed write is kept. fclose itself must succeed
  // too, since buffered bytes may reach the disk only then.
  const int saved = errno;
  if (std::fclose(f) != 0 || !wrote) {
    if (!wrote) errno = saved;
    return false;
  }
  return true;
}

// SIGINT and SIGTERM held for the life of the object (then delivered).
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  // Restoring the earlier mask, rather than unblocking, keeps signals blocked that the caller had
  // blocked.
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals &) = delete;
  HeldSignals &operator=(const HeldSignals &) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

bool writeFilesAtomically(const std::vector<FileImage> &files, std::string *error) {
  std::vector<std::string> temporary;
  // Reads errno before the removals, which may change it.
  auto fail = [&](const std::string &what) {
    if (error) *error = what + ": " + std::strerror(errno);
    for (const std::string &t : temporary) std::remove(t.c_str());
    return false;
  };
  for (const FileImage &f : files) {
    // Listed before it is written, so that fail() also removes a partial file.
    temporary.push_back(temporaryOf(f.path));
    if (!writeTemporary(temporary.back(), *f.bytes)) return fail(temporary.back());
  }
  // Every file is complete: now replace them all, or none.
  const HeldSignals held;
  std::vector<std::string> backups(files.size());  // a hard link to each old file, to put back
  std::vector<bool> existed(files.size());
  size_t renamed = 0;
  for (; renamed < files.size(); ++renamed) {
    const std::string &path = files[renamed].path;
    const std::string backup = path + ".old-" + std::to_string(getpid());
    existed[renamed] = access(path.c_str(), F_OK) == 0;
    // link() fails if its target name exists, so a leftover is cleared first.
    std::remove(backup.c_str());
    if (existed[renamed] && link(path.c_str(), backup.c_str()) == 0) backups[renamed] = backup;
    if (std::rename(temporary[renamed].c_str(), path.c_str()) != 0) break;
  }
  const bool ok = renamed == files.size();
  const int saved = errno;
  for (size_t i = 0; i < renamed; ++i) {
    if (!ok && !backups[i].empty())
      std::rename(backups[i].c_str(), files[i].path.c_str());
    else if (!ok && !existed[i])
      std::remove(files[i].path.c_str());
    else if (!backups[i].empty())
      std::remove(backups[i].c_str());
  }
  if (ok) return true;
  errno = saved;
  // The first `renamed` temporaries have already moved into place. If the second of three renames
  // fails, `renamed` is 1, and temporaries 1 and 2 remain for fail() to remove.
  temporary.erase(temporary.begin(), temporary.begin() + ptrdiff_t(renamed));
  return fail(files[renamed].path);
}

}  // namespace trvtools
