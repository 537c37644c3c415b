/*
 * Gives fuzz targets a scratch file, a way to report failed checks, and readers and writers for
 * raw input. The scratch folder is made on first use, named after the process, and removed at
 * normal exit or by a later process. Input reads past its end yield zeros or shorter pieces, so
 * any input is usable. SeedWriter writes the same low-byte-first layout that Input reads.
 */
#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace trvfuzz {

namespace {

constexpr char kScratchPrefix[] = "tarvik-fuzz-";

// Folders of processes that ended without their exit handlers (a crash, a
// kill) are removed by the next process that starts.
void removeStale(const fs::path &base) {
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kScratchPrefix, 0) != 0) continue;
    // sizeof counts the terminator, hence the minus 1: in "tarvik-fuzz-4242" the number starts at
    // offset 12.
    const long pid = std::strtol(name.c_str() + sizeof kScratchPrefix - 1, nullptr, 10);
    // Signal 0 only asks whether the process exists. ESRCH alone proves it gone; a permission
    // error means it still runs. Zero and negative numbers would address process groups.
    if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
  }
}

std::string makeScratch() {
  std::error_code ec;
  fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  removeStale(base);
  fs::path dir = base / (kScratchPrefix + std::to_string(getpid()));
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "fuzz: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    std::abort();
  }
  // The exit handler captures nothing, so the path is static. Being built before the handler is
  // registered, it is destroyed after the handler runs.
  static const std::string removeAtExit = dir.string();
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(removeAtExit, ignored);
  });
  return dir.string() + "/";
}

}  // namespace

const std::string &scratchFolder() {
  static const std::string folder = makeScratch();
  return folder;
}

void writeScratch(const uint8_t *data, size_t size) {
  static const std::string path = trvtools::ResourceDbWriter::fileName(scratchFolder(), kScratchId);
  // One file, rewritten in place: the cheapest way through the container.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bool ok = fd >= 0;
  while (ok && size > 0) {
    // write may accept only part of the data, so the loop continues from there. A result of 0
    // counts as failure, or the loop might not end.
    const ssize_t n = write(fd, data, size);
    ok = n > 0;
    if (ok) data += n, size -= size_t(n);
  }
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "fuzz: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::abort();
  }
}

// The sanitizers' report channel, which stays open when libFuzzer closes
// stderr (-close_fd_mask=2, for targets whose libraries chatter).
extern "C" void __sanitizer_report_error_summary(const char *summary) __attribute__((weak));

void fail(const char *what, const char *file, int line) {
  char message[512];
  std::snprintf(message, sizeof message, "fuzz: check failed at %s:%d: %s", file, line, what);
  std::fprintf(stderr, "%s\n", message);
  // The weak symbol is null when no sanitizer is linked in.
  if (__sanitizer_report_error_summary) __sanitizer_report_error_summary(message);
  std::abort();
}

// The leak checker's switches, where it is linked in.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

KeptAllocations::KeptAllocations() {
  if (__lsan_disable) __lsan_disable();
}
KeptAllocations::~KeptAllocations() {
  if (__lsan_enable) __lsan_enable();
}

uint32_t touch(const void *p, size_t n) {
  // A copy reads the whole range at once, and the sanitizer checks it whole.
  static uint8_t sink[4096];
  const uint8_t *b = static_cast<const uint8_t *>(p);
  // For n = 5000 this copies 4096 bytes, then 904.
  for (size_t k = 0; k < n; k += sizeof sink) std::memcpy(sink, b + k, n - k < sizeof sink ? n - k : sizeof sink);
  return n ? uint32_t(sink[0]) : 0;
}

uint8_t Input::u8() { return p_ < end_ ? *p_++ : 0; }
uint16_t Input::u16() {
  // The low byte is read in its own statement because the operands of | have no fixed order: bytes
  // 34 12 give 0x1234.
  const uint16_t lo = u8();
  return uint16_t(lo | u8() << 8);
}
uint32_t Input::u32() {
  const uint32_t lo = u16();
  return lo | uint32_t(u16()) << 16;
}
Bytes Input::bytes(size_t n) {
  if (n > left()) n = left();
  Bytes b(p_, p_ + n);
  p_ += n;
  return b;
}
Bytes Input::piece(size_t max) {
  size_t n = u8();
  // A capped piece leaves its remaining bytes for the next read.
  if (n > max) n = max;
  return bytes(n);
}
Bytes Input::rest() { return bytes(left()); }

SeedWriter &SeedWriter::u8(uint8_t v) {
  out_.push_back(v);
  return *this;
}
SeedWriter &SeedWriter::u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
SeedWriter &SeedWriter::u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
SeedWriter &SeedWriter::bytes(const Bytes &b) {
  out_.insert(out_.end(), b.begin(), b.end());
  return *this;
}
SeedWriter &SeedWriter::piece(const Bytes &b) {
  const size_t n = b.size() < 255 ? b.size() : 255;
  u8(uint8_t(n));
  out_.insert(out_.end(), b.begin(), b.begin() + long(n));
  return *this;
}

std::unique_ptr<uint8_t[]> byteText(const Bytes &b, size_t &len) {
  len = 0;
  while (len < b.size() && b[len]) ++len;
  // The block ends right at the terminator, so a sanitizer can catch a read beyond it.
  std::unique_ptr<uint8_t[]> t(new uint8_t[len + 1]);
  if (len) std::memcpy(t.get(), b.data(), len);
  t[len] = 0;
  return t;
}

std::unique_ptr<uint16_t[]> unitText(const Bytes &b, size_t &len) {
  // Stops at a zero unit or before an odd last byte: five bytes give at most two units.
  len = 0;
  while (2 * len + 1 < b.size() && (b[2 * len] | b[2 * len + 1])) ++len;
  std::unique_ptr<uint16_t[]> t(new uint16_t[len + 1]);
  if (len) std::memcpy(t.get(), b.data(), 2 * len);
  t[len] = 0;
  return t;
}

Bytes utf16Bytes(const std::u16string &s) {
  Bytes b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

Bytes textBytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

}  // namespace trvfuzz
