// What a dictionary says about itself: the names and languages of its
// header, their localised copies in "LANG", the information texts of
// "INFO", and the same header read from a database file without a context.
#include <algorithm>
#include <cstdio>

#include "decoder/DecoderInternal.h"

namespace trv::decoder {
namespace {

struct Language {
  char code[5];
  const char *name;
};

constexpr Language kLanguages[] = {
    {"engl", "English"},   {"fren", "French"},      {"germ", "German"},     {"ital", "Italian"},
    {"span", "Spanish"},   {"port", "Portuguese"},  {"russ", "Russian"},    {"ukra", "Ukrainian"},
    {"serb", "Serbian"},   {"hung", "Hungarian"},   {"lith", "Lithuanian"}, {"finn", "Finnish"},
    {"icel", "Icelandic"}, {"lati", "Latin"},       {"japa", "Japanese"},   {"arab", "Arabic"},
    {"slvk", "Slovak"},    {"inte", "Interlingua"}, {"ctnn", "Catalonian"}, {"cast", "Casteliano"},
    {"latv", "Latvian"},   {"esto", "Estonian"},    {"swed", "Swedish"},    {"poli", "Polish"},
    {"slvn", "Slovenian"}, {"croa", "Croatian"},    {"czec", "Czech"},      {"dutc", "Dutch"},
    {"hebr", "Hebrew"},    {"roma", "Romanian"},    {"bulg", "Bulgarian"},  {"norw", "Norwegian"},
    {"dani", "Danish"},    {"gree", "Greek"},       {"turk", "Turkish"},    {"arme", "Armenian"},
    {"vene", "Venetian"},  {"geno", "Genoese"},     {"ctln", "Catalan"},
};

// The default name of a code (first letter in the lowest byte), or null.
const char *defaultName(uint32_t code) {
  if (code == 0) return "English";
  for (const Language &l : kLanguages) {
    if (le32(reinterpret_cast<const uint8_t *>(l.code)) == code) return l.name;
  }
  return nullptr;
}

constexpr uint32_t kLangCode = 4;  // "LANG": the code, then 64 units per kind
constexpr uint32_t kLangStringBytes = 128;
constexpr uint32_t kLangStringUnits = 64;
constexpr uint32_t kMaxKind = 10;
constexpr uint32_t kWidePartBytes = 4091;  // the longest part of a W information piece
constexpr uint32_t kInfoNameWBytes = 512;

// Appends a header field (terminated within its size, or cut one short of
// it as the context's copies are) to out at *n.
void appendField(const uint8_t *head, uint32_t offset, uint32_t size, uint8_t *out, uint32_t &n) {
  const uint32_t len = boundedLength(head + offset, size - 1);
  std::memcpy(out + n, head + offset, len);
  n += len;
  out[n] = 0;
}

void appendText(const char *text, uint32_t count, uint8_t *out, uint32_t &n) {
  const uint32_t len = std::min<uint32_t>(count, StrLen(text));
  std::memcpy(out + n, text, len);
  n += len;
  out[n] = 0;
}

// The string of a kind from a header, into TRV_DICT_STRING_BYTES.
int headerString(const ResourceHandle *header, uint32_t kind, uint8_t *out) {
  out[0] = 0;
  if (!header->data || header->length < kBaseHeaderSize) return kTrvErrNullArgument;
  const uint8_t *h = header->data;
  const bool extended = header->length >= kExtendedHeaderSize;
  uint32_t n = 0;
  struct Field {
    uint32_t offset, size;
  };
  auto field = [&](Field f) { appendField(h, f.offset, f.size, out, n); };
  switch (kind) {
    case TRV_DICT_STRING_DESCRIPTION:
      if (!extended) return headerString(header, TRV_DICT_STRING_FULL_NAME, out);
      field({head::kDescription1, head::kDescription1Size});
      field({head::kDescription2, head::kDescription2Size});
      return kTrvOk;
    case TRV_DICT_STRING_FULL_NAME:
      field({head::kFullName, head::kFullNameSize});
      return kTrvOk;
    case TRV_DICT_STRING_SHORT_NAME:
      field({head::kShortName, head::kShortNameSize});
      return kTrvOk;
    case TRV_DICT_STRING_THEMATIC_NAME:
      field({head::kThematicName, head::kThematicNameSize});
      return kTrvOk;
    case TRV_DICT_STRING_AUTHOR_NAME:
      field({head::kAuthorName, head::kAuthorNameSize});
      return kTrvOk;
    case TRV_DICT_STRING_SITE_NAME:
      field({head::kSiteName, head::kSiteNameSize});
      return kTrvOk;
    case TRV_DICT_STRING_PAIR_NAME:
    case TRV_DICT_STRING_SHORT_PAIR_NAME:
    case TRV_DICT_STRING_LANGUAGE_NAME:
    case TRV_DICT_STRING_PAIR_LANGUAGE_NAME:
      break;
    default:
      return kTrvErrUnknownStringKind;
  }
  if (extended) {
    constexpr Field kNames[] = {{head::kPairName, head::kPairNameSize},
                                {head::kShortPairName, head::kShortPairNameSize},
                                {head::kLanguageName, head::kLanguageNameSize},
                                {head::kPairLanguageName, head::kPairLanguageNameSize}};
    field(kNames[kind - TRV_DICT_STRING_PAIR_NAME]);
    return kTrvOk;
  }
  const char *self = defaultName(le32(h + head::kLanguage));
  const char *pair = defaultName(le32(h + head::kPairLanguage));
  const bool needsPair = kind != TRV_DICT_STRING_LANGUAGE_NAME;
  const bool needsSelf = kind != TRV_DICT_STRING_PAIR_LANGUAGE_NAME;
  if ((needsSelf && !self) || (needsPair && !pair)) return kTrvErrUnknownLanguageCode;
  switch (kind) {
    case TRV_DICT_STRING_PAIR_NAME:
      appendText(self, UINT32_MAX, out, n);
      appendText("-", 1, out, n);
      appendText(pair, UINT32_MAX, out, n);
      break;
    case TRV_DICT_STRING_SHORT_PAIR_NAME:
      appendText(self, 2, out, n);
      appendText("-", 1, out, n);
      appendText(pair, 2, out, n);
      break;
    case TRV_DICT_STRING_LANGUAGE_NAME:
      appendText(self, UINT32_MAX, out, n);
      break;
    default:
      appendText(pair, UINT32_MAX, out, n);
      break;
  }
  return kTrvOk;
}

// Text of the dictionary in UTF-16, cut to room bytes and terminated.
void toWide(const ExtractorContext *ctx, const uint8_t *source, uint16_t *out, uint32_t room) {
  if (room < 2) return;
  const uint32_t units = room / 2;
  if (ctx->isUnicode) {
    // A UTF-8 text never has more units than bytes.
    const uint32_t length = StrLen(reinterpret_cast<const char *>(source));
    if (length < units) {
      StrUTF8_2_UTF16(out, source);
      return;
    }
    HeldBlock<uint16_t> all((length + 1) * 2);
    if (!all) {
      out[0] = 0;
      return;
    }
    StrUTF8_2_UTF16(all.get(), source);
    std::memcpy(out, all.get(), (units - 1) * 2);
    out[units - 1] = 0;
    return;
  }
  if (const uint8_t *table = ctx->codePages[0].data) {
    uint16_t size = uint16_t(std::min<uint32_t>(room & ~1u, 0xFFFE));
    StrANSI2Unicode(source, out, &size, table);  // cut and terminated when it does not fit
    return;
  }
  StrANSI2UnicodeDefault(source, out, room);
  out[units - 1] = 0;  // terminated even when cut
}

// The bytes of "INFO" n as a view, up to a 0 byte.
struct InfoText {
  const uint8_t *p = nullptr;
  uint32_t length = 0;
};

int infoText(const ExtractorContext *ctx, int32_t n, InfoText &out) {
  if (n < 0 || n >= int32_t(ctx->infoCount) || !ctx->infos) return kTrvErrNoInfo;
  const ResourceHandle &h = ctx->infos[n];
  if (!h.data || h.length == 0) return kTrvErrNoInfo;
  out.p = h.data;
  out.length = boundedLength(h.data, h.length);
  return kTrvOk;
}

uint32_t nameLength(const InfoText &t) {
  uint32_t n = 0;
  while (n < t.length && t.p[n] != '\r' && t.p[n] != '\n') ++n;
  return n;
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Walks the body of an information text piece by piece. Each piece's bytes
// (the doubled slashes made single) are collected in a buffer of the body's
// size plus one.
class InfoPieces {
 public:
  InfoPieces(const InfoText &t, uint8_t previous) : body_(t.p), end_(t.length), previous_(previous) {
    at_ = nameLength(t);
    if (at_ < end_) {  // past the line break: CR, LF or CR LF
      at_ += body_[at_] == '\r' && at_ + 1 < end_ && body_[at_ + 1] == '\n' ? 2 : 1;
    } else {
      at_ = end_;  // no line break: no body
    }
  }

  // The next piece into out (terminated); false at the end of the body.
  bool next(uint8_t *out, uint32_t &length, int32_t &style) {
    if (at_ >= end_) return false;
    const uint8_t *b = body_;
    if (b[at_] == '/' && !(at_ + 1 < end_ && b[at_ + 1] == '/')) {
      // A mark: "/" then two digits, one digit (dropped) or the piece's
      // first character.
      ++at_;
      if (at_ >= end_) return false;  // a slash that ends the last piece
      style = previous_;
      if (isDigit(b[at_])) {
        if (at_ + 1 < end_ && isDigit(b[at_ + 1])) {
          style = (b[at_] - '0') * 10 + (b[at_ + 1] - '0');
          at_ += 2;
        } else {
          ++at_;
        }
      }
    } else if (first_) {
      style = 1;  // text before the first mark
    } else {
      return false;
    }
    first_ = false;
    length = 0;
    while (at_ < end_) {
      if (b[at_] == '/') {
        if (at_ + 1 < end_ && b[at_ + 1] == '/') {
          out[length++] = '/';
          at_ += 2;
          continue;
        }
        break;  // a single slash ends the piece
      }
      out[length++] = b[at_++];
    }
    out[length] = 0;
    previous_ = style;
    return true;
  }

 private:
  const uint8_t *body_;
  uint32_t end_, at_ = 0;
  int32_t previous_;
  bool first_ = true;
};

// The code page of the tree a style names (0 for a style naming none).
const void *pieceTable(const ExtractorContext *ctx, int32_t style) {
  uint32_t page = 0;
  if (style >= 0 && style < int32_t(ctx->treeCount) && ctx->trees) page = TreeView::of(&ctx->trees[style]).codePage();
  return page < 3 ? ctx->codePages[page].data : nullptr;
}

// One piece of a W delivery in parts of at most kWidePartBytes bytes.
int deliverWide(ExtractorContext *ctx, const uint8_t *piece, uint32_t length, int32_t style, uint16_t *wide,
                uint32_t wideBytes, uint8_t *part) {
  uint32_t at = 0;
  do {
    uint32_t take = std::min(length - at, kWidePartBytes);
    // Whole UTF-8 characters only: a part does not end inside a sequence.
    if (ctx->isUnicode && at + take < length) {
      uint32_t cut = take;
      while (cut > 0 && (piece[at + cut] & 0xC0) == 0x80) --cut;
      if (cut > 0) take = cut;
    }
    std::memcpy(part, piece + at, take);
    part[take] = 0;
    at += take;
    if (ctx->isUnicode) {
      StrUTF8_2_UTF16(wide, part);
    } else if (const void *table = pieceTable(ctx, style)) {
      uint16_t size = uint16_t(wideBytes);
      StrANSI2Unicode(part, wide, &size, table);
    } else {
      StrANSI2UnicodeDefault(part, wide, wideBytes);
    }
    if (const int rc = ctx->callback(ctx, wide, style); rc != kTrvOk) return rc;
  } while (at < length);
  return kTrvOk;
}

int deliverInfo(ExtractorContext *ctx, int32_t n, bool wide) {
  InfoText t;
  if (const int rc = infoText(ctx, n, t); rc != kTrvOk) return rc;
  HeldBlock<uint8_t> piece(t.length + 1);
  if (!piece) return kTrvErrNoMemory;
  // Two units a byte at most, through any code page.
  constexpr uint32_t kWideBytes = (2 * kWidePartBytes + 1) * 2;
  HeldBlock<uint16_t> units(wide ? kWideBytes : 1);
  HeldBlock<uint8_t> part(wide ? kWidePartBytes + 1 : 1);
  if (!units || !part) return kTrvErrNoMemory;
  if (!ctx->callback) return kTrvOk;  // nobody to deliver to
  if (const int rc = ctx->callback(ctx, nullptr, TRV_TRANSLATION_START); rc != kTrvOk) return rc;
  InfoPieces pieces(t, ctx->treeCount);
  uint32_t length;
  int32_t style;
  while (pieces.next(piece.get(), length, style)) {
    const int rc = wide ? deliverWide(ctx, piece.get(), length, style, units.get(), kWideBytes, part.get())
                        : ctx->callback(ctx, piece.get(), style);
    if (rc != kTrvOk) return rc;
  }
  return ctx->callback(ctx, nullptr, TRV_TRANSLATION_END);
}

// A language name of the header, or the default name for the code.
void putLanguageName(const uint8_t *h, bool extended, uint32_t offset, uint32_t codeOffset, uint8_t *out) {
  if (extended) {
    const uint32_t len = boundedLength(h + offset, 31);
    std::memcpy(out, h + offset, len);
    std::memset(out + len, 0, 32 - len);
    return;
  }
  ExtractorGetDefaultLanguageName(le32(h + codeOffset), 0, out, 32);  // empty for an unknown code
}

void copyField(const uint8_t *h, uint32_t offset, uint32_t size, uint8_t *out) {
  if (!out) return;
  std::memcpy(out, h + offset, size);
  out[size - 1] = 0;  // a name filling its field is cut, as in the context
}

}  // namespace
}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

TRV_API int ExtractorGetDefaultLanguageName(uint32_t code, uint32_t length, uint8_t *destination, uint32_t room) {
  if (!destination) return kTrvErrNullArgument;
  if (length != 0 && room != 0 && length >= room) return kTrvErrDestinationTooSmall;
  const char *name = defaultName(code);
  if (!name) {
    destination[0] = 0;
    return kTrvErrUnknownLanguageCode;
  }
  if (length == 0) {
    length = StrLen(name);
    if (room != 0 && length >= room) return kTrvErrDestinationTooSmall;
  }
  StrNCopy(reinterpret_cast<char *>(destination), name, length);
  destination[length] = 0;
  return kTrvOk;
}

TRV_API int ExtractorGetThisLanguage(ExtractorContext *ctx, uint32_t *out) {
  if (!ctx || !out) return kTrvErrNullArgument;
  *out = ctx->language;
  return kTrvOk;
}

TRV_API int ExtractorGetPairLanguage(ExtractorContext *ctx, uint32_t *out) {
  if (!ctx || !out) return kTrvErrNullArgument;
  *out = ctx->pairLanguage;
  return kTrvOk;
}

TRV_API int ExtractorGetPairDictID(ExtractorContext *ctx, uint32_t *out) {
  if (!ctx || !out) return kTrvErrNullArgument;
  *out = ctx->pairDictId;
  return kTrvOk;
}

TRV_API int ExtractorGetDictString(ExtractorContext *ctx, uint32_t kind, uint8_t *destination) {
  if (!ctx || !destination) return kTrvErrNullArgument;
  return headerString(&ctx->header, kind, destination);
}

TRV_API int ExtractorGetUnicodeDefault(const ResourceHandle *header, uint32_t kind, uint16_t *destination,
                                       uint32_t room) {
  if (!header || !destination) return kTrvErrNullArgument;
  HeldBlock<uint8_t> text(TRV_DICT_STRING_BYTES);
  if (!text) return kTrvErrNoMemory;
  if (const int rc = headerString(header, kind, text.get()); rc != kTrvOk) return rc;
  // Header bytes are Latin-1: a byte above 0x7F is widened all the same, and
  // is no failure here.
  const int rc = StrANSI2UnicodeDefault(text.get(), destination, room);
  return rc == kTrvErrNonAsciiByte ? kTrvOk : rc;
}

TRV_API int ExtractorGetUnicodeString(ExtractorContext *ctx, uint32_t language, uint32_t kind, uint16_t *destination,
                                      uint32_t room, uint32_t *found) {
  if (!ctx || !destination) return kTrvErrNullArgument;
  if (found) *found = 0;
  for (int i = 0; i <= 0xFFFF; ++i) {
    HeldResource lang;
    if (lang.load(&ctx->database, kLang, i) != kTrvOk) break;
    if (!lang.has(0, kLangCode) || le32(lang.data()) != language) continue;
    if (kind > kMaxKind) return kTrvErrUnknownStringKind;
    const uint32_t at = kLangCode + kLangStringBytes * kind;
    if (!lang.has(at, kLangStringBytes)) return kTrvErrDictBadLang;
    uint16_t text[kLangStringUnits + 1];
    for (uint32_t u = 0; u < kLangStringUnits; ++u) text[u] = le16(lang.data() + at + 2 * u);
    text[kLangStringUnits] = 0;
    StrWNCopy(destination, text, room);
    if (found) *found = language;
    return kTrvOk;
  }
  return ExtractorGetUnicodeDefault(&ctx->header, kind, destination, room);
}

TRV_API void ExtractorStr2UTF16(ExtractorContext *ctx, const uint8_t *source, uint16_t *destination, uint32_t room) {
  if (!ctx || !source || !destination) return;
  toWide(ctx, source, destination, room);
}

TRV_API int ExtractorGetInfoName(ExtractorContext *ctx, int32_t n) {
  if (!ctx || !ctx->word) return kTrvErrNullArg;
  InfoText t;
  if (const int rc = infoText(ctx, n, t); rc != kTrvOk) return rc;
  const uint32_t length = std::min(nameLength(t), kWordBytes - 1);
  std::memcpy(ctx->word, t.p, length);
  ctx->word[length] = 0;
  return kTrvOk;
}

TRV_API int ExtractorGetInfoNameW(ExtractorContext *ctx, int32_t n) {
  if (const int rc = ExtractorGetInfoName(ctx, n); rc != kTrvOk) return rc;
  toWide(ctx, ctx->word, ctx->wordW, kInfoNameWBytes);
  return kTrvOk;
}

TRV_API int ExtractorGetInfoText(ExtractorContext *ctx, int32_t n) {
  if (!ctx) return kTrvErrNullArg;
  return deliverInfo(ctx, n, false);
}

TRV_API int ExtractorGetInfoTextW(ExtractorContext *ctx, int32_t n) {
  if (!ctx) return kTrvErrNullArg;
  return deliverInfo(ctx, n, true);
}

TRV_API int ExtractorGetDictionaryMainData(uint32_t identifier, uint32_t *pairIdentifier, uint8_t *fullName,
                                           uint8_t *shortName, uint8_t *thematicName, uint32_t *language,
                                           uint32_t *pairLanguage, uint32_t *wordCount, uint8_t *authorName,
                                           uint8_t *siteName, uint8_t *languageName, uint8_t *pairLanguageName,
                                           const char *path) {
  if (!path) return kTrvErrNullArg;
  OpenDatabase db;
  if (const int rc = db.open(identifier, path); rc != kTrvOk) return rc;
  HeldResource header;
  if (const int rc = header.load(db.get(), kHead, 0); rc != kTrvOk) return rc;
  if (header.length() < kBaseHeaderSize) return kTrvErrDictShortResource;
  const uint8_t *h = header.data();
  if (le32(h + head::kDictId) != identifier) return kTrvErrIdMismatch;
  // From version 616 the language names are in the header, which must then
  // be long enough to hold them.
  const bool extended = header.length() >= kExtendedHeaderSize || be32(h + head::kVersion) >= kExtendedHeaderVersion;
  if (extended && header.length() < kExtendedHeaderSize) return kTrvErrDictShortResource;
  if (pairIdentifier) *pairIdentifier = le32(h + head::kPairDictId);
  if (language) *language = le32(h + head::kLanguage);
  if (pairLanguage) *pairLanguage = le32(h + head::kPairLanguage);
  if (wordCount) *wordCount = be32(h + head::kWordCount);
  copyField(h, head::kFullName, head::kFullNameSize, fullName);
  copyField(h, head::kShortName, head::kShortNameSize, shortName);
  copyField(h, head::kThematicName, head::kThematicNameSize, thematicName);
  copyField(h, head::kAuthorName, head::kAuthorNameSize, authorName);
  copyField(h, head::kSiteName, head::kSiteNameSize, siteName);
  if (languageName) putLanguageName(h, extended, head::kLanguageName, head::kLanguage, languageName);
  if (pairLanguageName) putLanguageName(h, extended, head::kPairLanguageName, head::kPairLanguage, pairLanguageName);
  return kTrvOk;
}

TRV_API int ExtractorGetDictionaryFullName(uint32_t identifier, uint8_t *fullName, const char *path) {
  return ExtractorGetDictionaryMainData(identifier, nullptr, fullName, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, path);
}

TRV_API int ExtractorGetRGB(ExtractorContext *ctx, uint8_t *red, uint8_t *green, uint8_t *blue) {
  if (!ctx) return kTrvErrNullArgument;
  if (red) *red = 0;
  if (green) *green = 0;
  if (blue) *blue = 0;
  return kTrvOk;
}

}  // extern "C"
