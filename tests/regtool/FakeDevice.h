// A stand-in for the device calls of mirdek, substituted at link time
// (--wrap=open,--wrap=ioctl,--wrap=close). While armed it answers for
// /dev/mirdek and records every call; otherwise it forwards to the real
// functions, so the test framework's own files are untouched.
#ifndef TARVIK_TESTS_REGTOOL_FAKEDEVICE_H
#define TARVIK_TESTS_REGTOOL_FAKEDEVICE_H

#include <cstdint>
#include <string>
#include <vector>

namespace fakedev {

constexpr int kFd = 1234;  // the descriptor the fake open hands out

struct Call {
  enum Kind { kOpen, kIoctl, kClose } kind;
  std::string path;             // open
  int flags = 0;                // open
  int fd = -1;                  // ioctl, close
  unsigned long request = 0;    // ioctl
  std::vector<uint8_t> record;  // ioctl: the bytes the request's size covers
};

struct Device {
  bool armed = false;
  bool openFails = false;
  bool ioctlFails = false;
  std::vector<Call> calls;
};

Device &device();

}  // namespace fakedev

#endif
