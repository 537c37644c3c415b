// mirdek's own source, built with main renamed and the device calls faked.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/regtool/FakeDevice.h"

int mirdek_main(int argc, char **argv);

namespace {

using fakedev::Call;
using fakedev::device;

// In a Linux request number bits 16 to 29 hold the argument size: 0xEC is 236, the length of the
// record built below. The two requests differ in their lowest bit.
constexpr unsigned long kRead = 0x40EC3800;
constexpr unsigned long kWrite = 0x40EC3801;
constexpr char kUsage[] = "\n Usage: mirdek [-r reg size]  \n               [-w reg value]      \n\n";

struct Outcome {
  int status;  // as the shell sees it
  std::string out;
  std::vector<Call> calls;
};

Outcome run(std::vector<std::string> args, bool openFails = false, bool ioctlFails = false) {
  args.insert(args.begin(), "mirdek");
  // The pointers lead into the strings of args, so args must not change once this loop has run;
  // the program name goes in before it.
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  // argv ends in a null, as C requires; args.size() leaves it out of the count.
  argv.push_back(nullptr);

  // Replacing the whole Device also drops the calls recorded by the run before.
  device() = {true, openFails, ioctlFails, {}};
  testing::internal::CaptureStdout();
  const int rc = mirdek_main(int(args.size()), argv.data());
  std::string out = testing::internal::GetCapturedStdout();
  device().armed = false;
  // A shell keeps the low eight bits of the exit value, so a return of -1 is seen as 255.
  return {rc & 0xFF, out, device().calls};
}

// The 236-byte record with its first three words set, the rest zero.
std::vector<uint8_t> record(uint32_t address, uint32_t size, uint32_t value) {
  std::vector<uint8_t> r(236, 0);
  std::memcpy(r.data(), &address, 4);
  std::memcpy(r.data() + 4, &size, 4);
  std::memcpy(r.data() + 8, &value, 4);
  return r;
}

// A failed ASSERT here leaves just this helper, not the test, so a test that indexes calls checks
// the size itself.
void expectOpenedThenClosed(const Outcome &r) {
  ASSERT_GE(r.calls.size(), 2u);
  EXPECT_EQ(r.calls.front().kind, Call::kOpen);
  EXPECT_EQ(r.calls.front().path, "/dev/mirdek");
  EXPECT_EQ(r.calls.front().flags, O_RDWR);
  EXPECT_EQ(r.calls.back().kind, Call::kClose);
  EXPECT_EQ(r.calls.back().fd, fakedev::kFd);
}

// The words are expected as strtoul reads them in base 0: "010" is 8, "0x20" is 32, "12abc" stops
// at 12 and "garbage" gives 0. The last argument lands in the size word for -r and in the value
// word for -w; the other stays 0.
TEST(Mirdek, SendsOneRequestWithTheParsedWords) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    unsigned long request;
    std::vector<uint8_t> record;
  } cases[] = {
      {"read, hex register", {"-r", "0x1000", "4"}, kRead, record(0x1000, 4, 0)},
      {"write, octal register", {"-w", "010", "0x20"}, kWrite, record(8, 0, 32)},
      {"read, decimal", {"-r", "4096", "16"}, kRead, record(4096, 16, 0)},
      {"garbage reads as 0", {"-w", "garbage", "12abc"}, kWrite, record(0, 0, 12)},
      {"upper case hex, full word", {"-w", "0XFFFFFFFF", "0"}, kWrite, record(0xFFFFFFFF, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    expectOpenedThenClosed(r);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[1].kind, Call::kIoctl);
    EXPECT_EQ(r.calls[1].fd, fakedev::kFd);
    EXPECT_EQ(r.calls[1].request, c.request);
    EXPECT_EQ(r.calls[1].record, c.record);
  }
}

TEST(Mirdek, FailedRequestPrintsItsLineAndStillSucceeds) {
  const Outcome onRead = run({"-r", "1", "2"}, false, true);
  EXPECT_EQ(onRead.out, " MEMORY_IOC_READ failed\n");
  EXPECT_EQ(onRead.status, 0);
  expectOpenedThenClosed(onRead);

  const Outcome onWrite = run({"-w", "1", "2"}, false, true);
  EXPECT_EQ(onWrite.out, " MEMORY_IOC_WRITE failed\n");
  EXPECT_EQ(onWrite.status, 0);
  expectOpenedThenClosed(onWrite);
}

// Two arguments follow the option, so the count passes and no usage is printed.
TEST(Mirdek, UnknownOptionOpensAndClosesOnly) {
  const Outcome r = run({"-x", "1", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  expectOpenedThenClosed(r);
  EXPECT_EQ(r.calls.size(), 2u);
}

// An accepted line has three arguments after the program name; these have none, two and four.
TEST(Mirdek, WrongArgumentCountPrintsUsage) {
  const std::vector<std::string> argSets[] = {{}, {"-r", "1"}, {"-w", "1", "2", "3"}};
  for (const auto &args : argSets) {
    SCOPED_TRACE(args.size());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, kUsage);
    expectOpenedThenClosed(r);
    EXPECT_EQ(r.calls.size(), 2u);
  }
}

// The set with "-r" alone has a wrong count too, yet the open message is what appears. No close
// follows a failed open.
TEST(Mirdek, DeviceThatWillNotOpenComesFirst) {
  // The device is opened before the arguments are looked at.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"-r", "1", "2"}, {"-r"}}) {
    const Outcome r = run(args, true);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Open device failed\n");
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].kind, Call::kOpen);
  }
}

}  // namespace
