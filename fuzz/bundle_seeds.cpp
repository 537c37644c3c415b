// Bundle seeds: bundles the writer makes, with and without localised names,
// and the damaged shapes the operations must refuse.
#include "fuzz/FuzzSupport.h"

namespace trvfuzz {

using trvtools::fourcc;
using trvtools::ResourceDbWriter;

namespace {

Bytes head(uint16_t count, const std::string &name, size_t length = 144) {
  Bytes h(length, 0);
  if (length >= 14) h[12] = uint8_t(count >> 8), h[13] = uint8_t(count);
  for (size_t i = 0; i < name.size() && 16 + i < length; ++i) h[16 + i] = uint8_t(name[i]);
  return h;
}

Bytes comp(const std::vector<std::string> &ids) {
  Bytes c;
  for (const std::string &id : ids) {
    SeedWriter w;
    w.u32(trvtools::identifier(id)).u32(0x01020304);
    c.insert(c.end(), w.done().begin(), w.done().end());
  }
  return c;
}

Bytes lang(const std::string &code, const std::u16string &name) {
  SeedWriter w;
  w.u32(trvtools::identifier(code)).bytes(utf16Bytes(name)).u16(0);
  return w.done();
}

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> s;
  ResourceDbWriter full;
  full.add(fourcc("HEAD"), 0, head(3, "Caf\xe9 bundle"));
  full.add(fourcc("COMP"), 0, comp({"dic1", "dic2", "dic3"}));
  full.add(fourcc("LANG"), 0, lang("engl", u"Bundle"));
  full.add(fourcc("LANG"), 1, lang("germ", u"B\u00fcndel"));
  s.push_back(full.build());

  ResourceDbWriter plain;  // no names in other languages; a record and a half
  plain.add(fourcc("HEAD"), 0, head(2, "Plain"));
  Bytes c = comp({"dic1", "dic2"});
  c.resize(20);
  plain.add(fourcc("COMP"), 0, c);
  s.push_back(plain.build());

  ResourceDbWriter damaged;  // short "HEAD", a gap in "LANG", a name without terminator
  damaged.add(fourcc("HEAD"), 0, head(1, "Short", 40));
  damaged.add(fourcc("COMP"), 0, Bytes{});
  Bytes open = lang("fren", u"Sans fin");
  open.resize(open.size() - 2);
  damaged.add(fourcc("LANG"), 0, open);
  damaged.add(fourcc("LANG"), 2, lang("ital", u"Nascosto"));
  s.push_back(damaged.build());

  ResourceDbWriter none;  // neither "HEAD" nor "COMP"
  none.add(fourcc("LANG"), 0, lang("engl", u"Only a name"));
  s.push_back(none.build());
  return s;
}

}  // namespace trvfuzz
