// Descriptive getters: the header texts, the language code and the localised
// names of the "LANG" resources.
#include "sound/SoundInternal.h"

namespace trv::sound {
namespace {

namespace head = format::head;

// Hands out a pointer into the context's own header, not a copy, so the text lasts only as long as
// that header does. A null out is refused before the context is looked at; on a closed context the
// caller's pointer is cleared.
int headerText(GlobalContext *ctx, const char **out, uint32_t at) {
  if (out == nullptr) return kTrvErrNullArg;
  if (!isOpen(ctx)) {
    *out = nullptr;
    return kTrvErrSoundNotOpen;
  }
  *out = reinterpret_cast<const char *>(ctx->header + at);
  return kTrvOk;
}

// Copies the UTF-16LE text at [from, end) of a resource, up to its
// terminator and at most TRV_SOUND_NAME_UNITS - 1 units, and terminates it.
void copyName(const ResourceHandle *res, uint32_t from, uint32_t end, uint16_t *text) {
  // Callers pass the end the layout allows, or UINT32_MAX for "to the end"; the record's real
  // length has the last word.
  if (end > res->length) end = res->length;
  uint32_t n = 0;
  // Needs two whole bytes per unit, so an odd last byte is dropped, and a record that ends before
  // from gives an empty text.
  for (uint32_t at = from; at + 2 <= end && n < TRV_SOUND_NAME_UNITS - 1; at += 2) {
    const uint16_t u = le16(res->data + at);
    if (u == 0) break;
    text[n++] = u;
  }
  text[n] = 0;
}

// Searches "LANG" 0, 1, ... (up to the first number missing) for language.
int localisedName(GlobalContext *ctx, uint32_t language, uint32_t *found, uint16_t *text, uint32_t from,
                  uint32_t end, uint32_t fallbackAt) {
  // Both early returns leave found and text as they were.
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (text == nullptr) return kTrvErrNullArg;
  HeldResource res;
  for (int i = 0; i <= 0xFFFF; ++i) {
    // Any failure to get a resource ends the search, not just a missing number, and leads to the
    // header text below.
    if (trvGetResource(res.get(), ctx->database, format::kLang, i) != kTrvOk) break;
    // The length test comes first because the code takes four bytes. A record holding just the
    // code still matches, with an empty name.
    if (res->length >= 4 && le32(res->data + format::lang::kCode) == language) {
      copyName(res.get(), from, end, text);
      if (found) *found = language;
      return kTrvOk;
    }
  }
  // Zero tells the caller that the text is the header's and not in the requested language; the
  // return code is kTrvOk either way.
  if (found) *found = 0;
  // The header text is terminated within its 64 bytes (see open).
  const uint8_t *name = ctx->header + fallbackAt;
  // Two bytes per character and two for the terminator: a full 63-byte header text makes 128.
  StrANSI2UnicodeDefault(name, text, 2 * StrLen(reinterpret_cast<const char *>(name)) + 2);
  return kTrvOk;
}

}  // namespace
}  // namespace trv::sound

using namespace trv::sound;

extern "C" {

TRV_API int sSoundGetAuthor(GlobalContext *ctx, const char **out) { return headerText(ctx, out, head::kAuthor); }
TRV_API int sSoundGetAuthorWeb(GlobalContext *ctx, const char **out) {
  return headerText(ctx, out, head::kAuthorWeb);
}
TRV_API int sSoundGetQualityText(GlobalContext *ctx, const char **out) {
  return headerText(ctx, out, head::kQualityText);
}
TRV_API int sSoundGetMarketingName(GlobalContext *ctx, const char **out) {
  return headerText(ctx, out, head::kMarketingName);
}
TRV_API int sSoundGetSizeName(GlobalContext *ctx, const char **out) { return headerText(ctx, out, head::kSizeName); }
TRV_API int sSoundGetQualityName(GlobalContext *ctx, const char **out) {
  return headerText(ctx, out, head::kQualityName);
}
TRV_API int sSoundGetLanguageName(GlobalContext *ctx, const char **out) {
  return headerText(ctx, out, head::kLanguageName);
}

// Unlike the text getters, this checks the context before out and leaves *out alone on failure.
TRV_API int sSoundGetLangCode(GlobalContext *ctx, uint32_t *out) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (out == nullptr) return kTrvErrNullArg;
  *out = langCode(ctx);
  return kTrvOk;
}

TRV_API int sSoundGetUnicodeMarketingName(GlobalContext *ctx, uint32_t language, uint32_t *found,
                                          uint16_t *text) {
  // The range is bytes 4 to 260, at most 128 units; stopping there keeps an unterminated marketing
  // name from running on into the language name.
  constexpr uint32_t from = format::lang::kMarketingName, end = from + format::lang::kMarketingNameSize;
  return localisedName(ctx, language, found, text, from, end, head::kMarketingName);
}

TRV_API int sSoundGetUnicodeLanguageName(GlobalContext *ctx, uint32_t language, uint32_t *found,
                                         uint16_t *text) {
  return localisedName(ctx, language, found, text, format::lang::kLanguageName, UINT32_MAX, head::kLanguageName);
}

// On an open context the answer depends on flag alone: 0 gives kTrvErrSoundAbout, any other value
// kTrvOk.
TRV_API int sSoundAbout(GlobalContext *ctx, int flag) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  return flag == 0 ? kTrvErrSoundAbout : kTrvOk;
}

}  // extern "C"
