/*
 * Walks a resource file from its header through its directory to each resource's start, using only
 * sizes and offsets and never reading the resources' contents. The first problem found ends the
 * check, so each step can rely on bounds proved by the one before. Failures of the system calls
 * give kCannotOpen, contradictions inside the file kDamaged, and both carry a finished message.
 */
#include "tools/common/ResourceFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace trvtools {

namespace {

// The casts come before the shifts: a byte of 0x80 or more shifted by 24 as a plain int would
// overflow.
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

FileCheck checkResourceFile(const std::string &file, std::string_view noun) {
  const std::string cannotOpen = "cannot open " + std::string(noun) + " '" + file + "'";
  const std::string cannotRead = "cannot read " + std::string(noun) + " '" + file + "'";
  constexpr size_t kCountAt = 76, kDirectoryAt = 78, kEntrySize = 10, kMaxLength = 65535;
  const auto fail = [](FileCheck::Outcome o, std::string m) { return FileCheck{o, std::move(m)}; };
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return fail(FileCheck::kCannotOpen, cannotOpen + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail(FileCheck::kCannotOpen, cannotOpen + ": it is a folder");
  FILE *f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return fail(FileCheck::kCannotOpen, cannotOpen + ": " + std::strerror(errno));
  std::unique_ptr<FILE, int (*)(FILE *)> closer(f, &std::fclose);
  // Taken again from the open handle, so the size belongs to the file being read even if the path
  // was replaced meanwhile.
  if (fstat(fileno(f), &st) != 0) return fail(FileCheck::kCannotOpen, cannotRead + ": " + std::strerror(errno));
  const uint64_t size = uint64_t(st.st_size);
  const auto damaged = [&](const std::string &why) {
    return fail(FileCheck::kDamaged, cannotOpen + ": it is damaged: " + why);
  };
  if (size < kDirectoryAt) return damaged("it is " + std::to_string(size) + " bytes, shorter than its header");
  std::vector<uint8_t> head(kDirectoryAt);
  if (std::fread(head.data(), 1, head.size(), f) != head.size())
    return fail(FileCheck::kCannotOpen, cannotRead + ": " + std::strerror(errno));
  const size_t count = size_t(head[kCountAt]) << 8 | head[kCountAt + 1];
  // First byte after the directory: 3 entries give 78 + 30 = 108, and no resource may start below
  // that.
  const uint64_t end = kDirectoryAt + kEntrySize * uint64_t(count);
  if (end > size)
    return damaged("its directory of " + std::to_string(count) + " resources runs past the end of the file (" +
                   std::to_string(size) + " bytes)");
  std::vector<uint8_t> dir(kEntrySize * count);
  if (!dir.empty() && std::fread(dir.data(), 1, dir.size(), f) != dir.size())
    return fail(FileCheck::kCannotOpen, cannotRead + ": " + std::strerror(errno));
  const auto name = [&](size_t i) {
    const uint8_t *e = dir.data() + kEntrySize * i;
    std::string type;
    for (int k = 0; k < 4; ++k) type += e[k] >= ' ' && e[k] < 127 ? char(e[k]) : '?';
    return "resource " + std::to_string(i) + " (" + type + " " + std::to_string(uint32_t(e[4]) << 8 | e[5]) + ")";
  };
  // An entry is four type bytes, a two-byte number, then this four-byte offset.
  const auto offset = [&](size_t i) { return uint64_t(be32(dir.data() + kEntrySize * i + 6)); };
  for (size_t i = 0; i < count; ++i) {
    // No length is stored; a resource ends where the next starts, the last one at the end of the
    // file.
    const uint64_t at = offset(i), next = i + 1 < count ? offset(i + 1) : size;
    if (at < end || at > size)
      return damaged(name(i) + " starts at byte " + std::to_string(at) + ", outside the file's " +
                     std::to_string(size) + " bytes (cut short?)");
    // Cannot hold for the last entry, where next is size, so name(i + 1) stays inside the
    // directory.
    if (next < at) return damaged(name(i + 1) + " starts before " + name(i));
    // When next lies past the file, the following round reports that entry instead of blaming this
    // one's length.
    if (next - at > kMaxLength && next <= size)
      return damaged(name(i) + " is " + std::to_string(next - at) + " bytes, more than a resource can hold");
  }
  return {};
}

}  // namespace trvtools
