#include "tools/resdb/ResourceDbWriter.h"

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
  if (resources_.size() > 0xFFFF) throw std::length_error("more than 65535 resources");
  const size_t dirEnd = kHeaderSize + 2 + kEntrySize * resources_.size();
  size_t total = dirEnd;
  for (const Resource &r : resources_) total += r.bytes.size();
  if (total > 0xFFFFFFFFu) throw std::length_error("database larger than 4 GiB");

  Bytes out(total, 0);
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
  const std::string tmp = path + ".tmp-" + std::to_string(getpid());
  auto fail = [&](const std::string &what) {
    if (error) *error = what + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  };
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return fail(tmp);
  const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !wrote) return fail(tmp);
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return fail(path);
  return true;
}

}  // namespace trvtools
