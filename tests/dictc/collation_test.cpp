// Compare tables from ICU sort as speakers of the language expect, under the
// engine's own comparisons: the byte table with StrCMP, the table the engine
// converts from it with StrWCMP, and a Unicode dictionary's wide table.
#include <gtest/gtest.h>

#include "tarvik/locale.h"
#include "tarvik/support.h"
#include "tools/dictc/DictInternal.h"

using namespace trvtools::dictc;

namespace {

struct Sample {
  const char *language;
  // Words in order; "=" before a word: equal to the one before it.
  std::vector<std::string> order;
};

const Sample kSamples[] = {
    {"germ", {"Apfel", "=äpfel", "Arzt", "Bach", "Strasse", "=Straße", "=STRASSE", "Strauß", "Zug"}},
    {"swed", {"ara", "Zebra", "åka", "ängel", "=Ängel", "öga"}},
    {"span", {"cuna", "cuña", "cupo", "nube", "ñandú", "oso"}},
    {"russ", {"арбуз", "Банан", "=банан", "вода", "яблоко"}},
};

int sign(int v) { return (v > 0) - (v < 0); }

// Checks every pair of the sample against the order by cmp.
template <class Cmp>
void expectOrder(const Sample &s, const char *what, Cmp cmp) {
  std::vector<int> rank;
  int r = 0;
  for (const std::string &w : s.order) rank.push_back(w[0] == '=' ? r : ++r);
  for (size_t i = 0; i < s.order.size(); ++i)
    for (size_t j = 0; j < s.order.size(); ++j) {
      const std::string a = s.order[i][0] == '=' ? s.order[i].substr(1) : s.order[i];
      const std::string b = s.order[j][0] == '=' ? s.order[j].substr(1) : s.order[j];
      EXPECT_EQ(sign(cmp(a, b)), sign(rank[i] - rank[j])) << s.language << " " << what << ": " << a << " vs " << b;
    }
}

TEST(CompareTables, SortAsTheLanguageDoes) {
  for (const Sample &s : kSamples) {
    // Single-byte: the code page's table, and the wide table the engine makes of it.
    CodePage page;
    std::string why;
    ASSERT_TRUE(loadCodePage(usualCodePage(s.language), page, why)) << why;
    std::vector<uint32_t> bytes;
    ASSERT_TRUE(byteCompareTable(s.language, page, bytes, why)) << why;
    auto stored = [&](const std::string &w) {
      std::string out, err;
      EXPECT_TRUE(toCodePage(w, page, out, err)) << err;
      return out;
    };
    expectOrder(s, "byte table", [&](const std::string &a, const std::string &b) {
      return StrCMP(reinterpret_cast<const uint8_t *>(stored(a).c_str()),
                    reinterpret_cast<const uint8_t *>(stored(b).c_str()), bytes.data());
    });
    const trvtools::Bytes unic = codePageResource(page);
    void *conv = nullptr;
    uint32_t convLength = 0;
    ASSERT_EQ(CmpCreateASCII2Unicode(bytes.data(), uint32_t(4 * bytes.size()), &conv, &convLength, 0, unic.data()), 0);
    auto wideCmp = [](const void *table) {
      return [table](const std::string &a, const std::string &b) {
        const std::u16string x = utf16(a), y = utf16(b);
        return StrWCMP(reinterpret_cast<const uint16_t *>(x.c_str()), reinterpret_cast<const uint16_t *>(y.c_str()),
                       table);
      };
    };
    expectOrder(s, "converted table", wideCmp(conv));
    MemPtrFree(conv);

    // Unicode: a wide table over the sample's characters (plus the language's letters).
    std::set<uint16_t> units;
    for (const std::string &w : s.order)
      for (char16_t u : utf16(w)) units.insert(u);
    trvtools::Bytes wide;
    ASSERT_TRUE(wideCompareTable(s.language, units, wide, why)) << why;
    EXPECT_EQ(wide[4] | wide[5] << 8, 1) << "sorted lookup";
    expectOrder(s, "wide table", wideCmp(wide.data()));
  }
}

}  // namespace
