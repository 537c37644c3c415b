/*
 * Checks the memory and string helpers on small stack buffers. Several are filled with a marker
 * byte first, so that a write beyond the asked count shows up. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tarvik/support.h"

TEST(Primitives, MemSetTakesCountBeforeValue) {
  unsigned char buf[16];
  std::memset(buf, 0xAA, sizeof buf);
  EXPECT_EQ(MemSet(buf, 12, 0), buf);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(buf[i], 0) << i;
  EXPECT_EQ(buf[12], 0xAA);
  MemSet(buf, 0, 12);  // count 0: nothing
  EXPECT_EQ(buf[12], 0xAA);
  MemSet(buf, 2, 0x1FF);  // low 8 bits of the value
  EXPECT_EQ(buf[0], 0xFF);
}

TEST(Primitives, MemMoveOverlaps) {
  char buf[] = "abcdef";
  // Source and target overlap, so the copy must not read bytes it has already written: going
  // upwards byte by byte, 'a' would spread and give "aaaaaf".
  MemMove(buf + 1, buf, 4);
  EXPECT_STREQ(buf, "aabcdf");
  MemMove(buf, buf + 2, 3);
  EXPECT_STREQ(buf, "bcdcdf");
}

TEST(Primitives, StrNCopyPadsOrLeavesUnterminated) {
  char buf[8];
  std::memset(buf, 'Z', sizeof buf);
  StrNCopy(buf, "abcdef", 4);
  EXPECT_EQ(std::memcmp(buf, "abcdZ", 5), 0);
  std::memset(buf, 'Z', sizeof buf);
  StrNCopy(buf, "ab", 4);
  EXPECT_EQ(std::memcmp(buf, "ab\0\0Z", 5), 0);
}

TEST(Primitives, StringsAndMemory) {
  char buf[16];
  EXPECT_EQ(StrCopy(buf, "tar"), buf);
  EXPECT_EQ(StrCat(buf, "vik"), buf);
  EXPECT_STREQ(buf, "tarvik");
  EXPECT_EQ(StrLen(buf), 6u);
  EXPECT_EQ(StrLen(""), 0u);
  EXPECT_NE(isalpha_('q'), 0);
  EXPECT_EQ(isalpha_('7'), 0);

  void *zero = MemPtrNew(0);  // a real block: null would mean exhaustion
  EXPECT_NE(zero, nullptr);
  MemPtrFree(zero);
  MemPtrFree(nullptr);
}
