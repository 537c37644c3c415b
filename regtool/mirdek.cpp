// mirdek: asks the debug driver behind /dev/mirdek to read or write one
// hardware register. It prints nothing on success; a read's value is the
// driver's to report.
#include <fcntl.h>
#include <linux/ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The driver's request record. Only the first three words are ours to fill;
// the rest of the record is the driver's and goes out as zeros.
struct RegisterRequest {
  uint32_t address;
  uint32_t size;   // -r only
  uint32_t value;  // -w only
  uint32_t rest[56];
};
static_assert(sizeof(RegisterRequest) == 236, "the driver's record is 236 bytes");

constexpr char kDevice[] = "/dev/mirdek";
constexpr unsigned kIocType = 0x38;
constexpr unsigned long kMemoryIocRead = _IOW(kIocType, 0, RegisterRequest);   // MEMORY_IOC_READ
constexpr unsigned long kMemoryIocWrite = _IOW(kIocType, 1, RegisterRequest);  // MEMORY_IOC_WRITE

// Base 0: decimal, 0x hexadecimal or 0 octal; anything else reads as 0.
uint32_t number(const char *text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

}  // namespace

void print_help() {
  std::puts("\n Usage: mirdek [-r reg size]  ");
  std::puts("               [-w reg value]      \n");
}

int main(int argc, char **argv) {
  const int fd = open(kDevice, O_RDWR);
  if (fd < 0) {
    std::puts("Open device failed");
    return -1;
  }
  if (argc != 4) {
    print_help();
    close(fd);
    return -1;
  }

  RegisterRequest request{};
  if (std::strcmp(argv[1], "-r") == 0) {
    request.address = number(argv[2]);
    request.size = number(argv[3]);
    if (ioctl(fd, kMemoryIocRead, &request) == -1) std::puts(" MEMORY_IOC_READ failed");
  } else if (std::strcmp(argv[1], "-w") == 0) {
    request.address = number(argv[2]);
    request.value = number(argv[3]);
    if (ioctl(fd, kMemoryIocWrite, &request) == -1) std::puts(" MEMORY_IOC_WRITE failed");
  }
  close(fd);
  return 0;
}
