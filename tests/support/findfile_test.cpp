#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <string>

#include "tarvik/support.h"
#include "tests/testsupport/TestSupport.h"

namespace {

class FindFileTest : public ::testing::Test {
 protected:
  void touch(const std::string &name) { dir_.write(name, {}); }
  // Runs FindFile on the scratch folder; "" when nothing is found (and then
  // the result buffer must be untouched).
  std::string find(const std::string &suffix, const std::string &folder = "") {
    char result[8192];
    std::memset(result, '#', sizeof result);
    result[sizeof result - 1] = 0;
    if (FindFile((dir_.path() + folder).c_str(), suffix.c_str(), result) != 1) {
      EXPECT_EQ(result[0], '#');
      return "";
    }
    return std::string(result).substr(dir_.path().size());
  }
  trvtest::TempDir dir_;
};

TEST_F(FindFileTest, GreatestNameFirstByteOrder) {
  touch("b.prc");
  touch("A.PRC");
  touch("c.txt");
  EXPECT_EQ(find(".prc"), "b.prc");
  EXPECT_EQ(find(".PRC"), "b.prc");  // case is ignored
  EXPECT_EQ(find(""), "c.txt");      // empty suffix: the greatest name
  EXPECT_EQ(find(".wav"), "");
}

TEST_F(FindFileTest, SubFoldersInWalkOrder) {
  touch("aa/x.prc");
  touch("zz/x.prc");
  EXPECT_EQ(find("x.prc"), "zz/x.prc");
  // A match inside a sub-folder comes before a matching file whose name
  // sorts before that folder's.
  touch("m/deep/x.prc");
  touch("a.x.prc");
  EXPECT_EQ(find("x.prc", "m/"), "m/deep/x.prc");
  EXPECT_EQ(find("y.prc"), "");
}

TEST_F(FindFileTest, DirectoryNamedLikeTheSuffixMatchesItself) {
  dir_.mkdir("data.prc");
  touch("data.prc/inner.prc");
  EXPECT_EQ(find(".prc"), "data.prc");
}

TEST_F(FindFileTest, SymbolicLinksAreNotFollowed) {
  touch("real/x.bin");
  ASSERT_EQ(symlink((dir_.path() + "real").c_str(), (dir_.path() + "zlink").c_str()), 0);
  EXPECT_EQ(find("x.bin"), "real/x.bin");
  ASSERT_EQ(symlink(dir_.path().c_str(), (dir_.path() + "real/loop").c_str()), 0);
  EXPECT_EQ(find("nothing"), "");  // a link cycle is not walked
}

// root/part/.../part/far.bin, made and removed with *at calls because the
// whole path is longer than the kernel takes in one call.
class DeepChain {
 public:
  DeepChain(const std::string &root, std::string part, int depth) : part_(std::move(part)), depth_(depth) {
    int fd = open(root.c_str(), O_DIRECTORY);
    for (int i = 0; i < depth_; ++i) {
      mkdirat(fd, part_.c_str(), 0700);
      const int next = openat(fd, part_.c_str(), O_DIRECTORY);
      close(fd);
      fd = next;
    }
    close(openat(fd, "far.bin", O_CREAT | O_WRONLY, 0600));
    close(fd);
    root_ = root;
  }
  ~DeepChain() {
    const int fd = open(root_.c_str(), O_DIRECTORY);
    remove(fd, depth_);
    close(fd);
  }

 private:
  void remove(int fd, int depth) {
    if (depth == 0) {
      unlinkat(fd, "far.bin", 0);
      return;
    }
    const int sub = openat(fd, part_.c_str(), O_DIRECTORY);
    remove(sub, depth - 1);
    close(sub);
    unlinkat(fd, part_.c_str(), AT_REMOVEDIR);
  }
  std::string root_, part_;
  int depth_;
};

TEST_F(FindFileTest, MissingFolderAndOverlongPaths) {
  EXPECT_EQ(find("x", "no-such-folder/"), "");
  // A chain of folders deeper than the 4096-byte path buffer: the part that
  // fits is searched, the rest skipped without overflow.
  const std::string part(200, 'd');
  {
    DeepChain chain(dir_.path(), part, 22);
    touch(part + "/near.bin");
    EXPECT_EQ(find("far.bin"), "");
    EXPECT_EQ(find("near.bin"), part + "/near.bin");
  }
}

// The sub-folder bound is exact: a sub-folder path of 4095 bytes fills the
// buffer with its terminator and is searched; one byte longer is passed over.
TEST_F(FindFileTest, SubFolderPathFillsTheBufferExactly) {
  std::string path = dir_.path();
  const std::string part(200, 'p');
  while (4095 - path.size() > 255) {
    ASSERT_EQ(mkdir((path + part).c_str(), 0700), 0);
    path += part + "/";
  }
  const std::string fits(4094 - path.size(), 'f'), over(4095 - path.size(), 'o');
  const struct {
    const std::string &folder;
    const char *file;
  } kLeaves[] = {{fits, "x.prc"}, {over, "y.prc"}};
  for (const auto &leaf : kLeaves) {
    ASSERT_EQ(mkdir((path + leaf.folder).c_str(), 0700), 0);
    const int fd = open((path + leaf.folder).c_str(), O_DIRECTORY);
    ASSERT_GE(fd, 0);
    close(openat(fd, leaf.file, O_CREAT | O_WRONLY, 0600));  // its whole path is too long for one call
    close(fd);
  }
  ASSERT_EQ((path + fits + "/").size(), 4095u);
  EXPECT_EQ(find("x.prc"), path.substr(dir_.path().size()) + fits + "/x.prc");
  EXPECT_EQ(find("y.prc"), "");
  for (const auto &leaf : kLeaves) {
    const int fd = open((path + leaf.folder).c_str(), O_DIRECTORY);
    unlinkat(fd, leaf.file, 0);
    close(fd);
  }
}

TEST_F(FindFileTest, ManyEntriesGrowTheListing) {
  for (int i = 0; i < 57; ++i) touch("f" + std::to_string(100 + i));
  EXPECT_EQ(find("f156"), "f156");
  EXPECT_EQ(find("f100"), "f100");
  EXPECT_EQ(find(""), "f156");
}

}  // namespace
