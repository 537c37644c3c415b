/*
 * Stands in for a device node at the system call level, using the linker's --wrap naming: calls to
 * open, open64, ioctl and close land in the __wrap_ functions, and __real_ reaches the originals.
 * While the shared Device is armed, each open is logged and answered with kFd, and ioctl and close
 * are faked for that descriptor alone. Everything else passes through.
 */
#include "tests/regtool/FakeDevice.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <cstring>

extern "C" {
int __real_open(const char *path, int flags, ...);
int __real_open64(const char *path, int flags, ...);
int __real_ioctl(int fd, unsigned long request, ...);
int __real_close(int fd);
}

namespace fakedev {

Device &device() {
  static Device d;
  return d;
}

}  // namespace fakedev

using fakedev::Call;
using fakedev::device;

// open and open64 are one call; which name a caller binds depends on the
// large-file setting it was compiled with.
static int fakeOpen(int (*real)(const char *, int, ...), const char *path, int flags, va_list ap) {
  // The mode argument exists only when a file may be created, so it is read only then.
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(ap, int)) : 0;
  if (!device().armed) return real(path, flags, mode);
  // Logged before the failure check, so failed attempts also appear in calls.
  device().calls.push_back({Call::kOpen, path, flags, -1, 0, {}});
  if (device().openFails) {
    errno = ENOENT;
    return -1;
  }
  return fakedev::kFd;
}

extern "C" int __wrap_open(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = fakeOpen(__real_open, path, flags, ap);
  va_end(ap);
  return fd;
}

extern "C" int __wrap_open64(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = fakeOpen(__real_open64, path, flags, ap);
  va_end(ap);
  return fd;
}

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  if (!device().armed || fd != fakedev::kFd) return __real_ioctl(fd, request, arg);
  // Read as much as the request number says, as the driver would.
  const auto *bytes = static_cast<const uint8_t *>(arg);
  // The size is encoded in the request: one built with _IOW for a 4-byte type records 4 bytes, a
  // plain _IO none.
  device().calls.push_back({Call::kIoctl, {}, 0, fd, request, {bytes, bytes + _IOC_SIZE(request)}});
  if (device().ioctlFails) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

extern "C" int __wrap_close(int fd) {
  // Other descriptors must really be closed even while armed.
  if (!device().armed || fd != fakedev::kFd) return __real_close(fd);
  device().calls.push_back({Call::kClose, {}, 0, fd, 0, {}});
  return 0;
}
