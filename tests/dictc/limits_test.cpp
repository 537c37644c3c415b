// The compiler's limits at their edge: each field and count the format
// bounds is taken at its largest and refused one past it, so a limit off by
// one either way shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/dictc/DictCompiler.h"

using namespace trvtools::dictc;

namespace {

// The smallest source these cases need, and one that compiles as it stands, so that a refusal
// comes from the one thing a case changes.
DictSource base() {
  DictSource s;
  s.id = "edge";
  s.language = "germ";
  s.entries = {{"Haus", {{3, "house"}}, {}, "t.jsonl:3"}, {"Baum", {{3, "tree"}}, {}, "t.jsonl:4"}};
  return s;
}

DictStyle codedStyle(unsigned number) {
  DictStyle st;
  st.number = number;
  return st;
}

TEST(DictLimits, EachBoundTakesItsLargestAndRefusesOneMore) {
  struct Case {
    const char *name;
    std::function<void(DictSource &, size_t)> change;  // with the size to try
    size_t largest;
    const char *refusal;  // of largest + 1
  };
  const Case kCases[] = {
      {"full name (a 64-byte field with its terminator)",
       [](DictSource &s, size_t n) { s.fullName.assign(n, 'n'); }, 63, "full name"},
      {"author", [](DictSource &s, size_t n) { s.author.assign(n, 'a'); }, 63, "author"},
      {"style number", [](DictSource &s, size_t n) {
         // The style is both declared and used by a piece, so its number has to pass through the
         // declaration and the article.
         s.styles = {codedStyle(unsigned(n))};
         s.entries[0].pieces.push_back({unsigned(n), "x"});
       },
       254, "style"},
      {"a style's prefix", [](DictSource &s, size_t n) {
         DictStyle st = codedStyle(4);
         st.prefix.assign(n, 'p');
         s.styles = {st};
         s.entries[0].pieces.push_back({4, "x"});
       },
       31, "prefix has 32 bytes; at most 31"},
      {"information texts", [](DictSource &s, size_t n) {
         // Each text gets a title of its own, so that the count is what the compiler refuses and
         // not a repeated title.
         for (size_t i = 0; i < n; ++i) s.infos.push_back({"i" + std::to_string(i), {{1, "x"}}});
       },
       255, "more than 255 information texts"},
      {"a headword's bytes", [](DictSource &s, size_t n) { s.entries[0].word = "H" + std::string(n - 1, 'a'); }, 1023,
       "bytes; at most 1023"},
  };
  for (const Case &c : kCases) {
    // Both sizes run through the same change, for example names of 63 and 64 bytes, so the two
    // outcomes differ by a single unit.
    for (const size_t n : {c.largest, c.largest + 1}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << n);
      // A fresh source for each size keeps the additions of one run, such as 255 information
      // texts, out of the next.
      DictSource s = base();
      c.change(s, n);
      DictBuild b;
      std::string why;
      const bool built = compileDictionary(s, {}, b, &why);
      if (n == c.largest) {
        EXPECT_TRUE(built) << why;
      } else {
        EXPECT_FALSE(built);
        // The message must name the limit in question, since a refusal for some other reason would
        // otherwise pass as the right one.
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
      }
    }
  }
}

}  // namespace
