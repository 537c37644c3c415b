// Protocol seeds: what clients send, every command of the protocol and its
// common faults, whole and in pieces.
#include "fuzz/FuzzSupport.h"

namespace trvfuzz {

// Each seed is one leading byte that sets the delivery size, then the raw client stream, the
// layout fuzzOne reads; six sessions at three sizes plus one long line make 19 seeds.
std::vector<Bytes> fuzzSeeds() {
  const char *const sessions[] = {
      "CLIENT seed\r\nSHOW DB\r\nSHOW STRAT\r\nSHOW INFO ende\r\nSHOW SERVER\r\nSTATUS\r\nHELP\r\nQUIT\r\n",
      "DEFINE ende house\r\nDEFINE * \"Hello!\"\r\nDEFINE ! apple\r\nDEFINE deen Straße\r\n",
      "MATCH ende prefix ho\r\nMATCH * exact house\r\nMATCH deen wild \"?pfel*\"\r\nMATCH * lev hoose\r\n"
      "MATCH ende fuzzy aple\r\nMATCH ende . hose\r\n",
      "OPTION MIME\r\nDEFINE ende long\r\nAUTH user secret\r\nOPTION OTHER\r\n",
      "DEFINE ende \"open\r\nMATCH ende nosuch house\r\nDEFINE none house\r\nBOGUS\r\n\r\n"
      "DEFINE ende 'a b' c\\ d\r\nDEFINE ende \xff\xfe\r\nDEFINE ende \xf0\x9f\x98\x80\r\n",
      "define ende house\nmatch * prefix \"\"\nshow db\n",
  };
  std::vector<Bytes> s;
  // fuzzOne takes 1 + byte % 64, so 0, 6 and 63 deliver the stream in pieces of 1, 7 and 64 bytes,
  // both ends of the range included.
  for (const char *text : sessions)
    for (const uint8_t piece : {0, 6, 63}) s.push_back(SeedWriter().u8(piece).bytes(textBytes(text)).done());
  // A line of 1514 bytes with its CRLF, fed two bytes at a time; the STATUS behind it exercises
  // reading on after a long line.
  s.push_back(SeedWriter().u8(1).bytes(textBytes("DEFINE ende " + std::string(1500, 'x') + "\r\nSTATUS\r\n")).done());
  return s;
}

}  // namespace trvfuzz
