// Parser of the link markup found in translation texts. The text is untrusted:
// every value is copied only up to its end in the text, so no output can grow
// beyond the text's own length.
#include "tarvik/errors.h"
#include "tarvik/locale.h"

namespace {

constexpr uint16_t kQuote = 0x22;

// True when text starts with the keyword; stops at the first unit that
// differs, so it never reads past text's terminator.
bool startsWith(const uint16_t *text, const char16_t *keyword) {
  for (; *keyword != 0; ++text, ++keyword)
    if (*text != *keyword) return false;
  return true;
}

uint32_t length(const char16_t *keyword) {
  uint32_t n = 0;
  while (keyword[n] != 0) ++n;
  return n;
}

// A value ends at a quote followed by '>' or a space, or at the terminator.
// Copies it into out (when given), terminated, and returns the end position.
const uint16_t *copyValue(const uint16_t *p, uint16_t *out) {
  while (*p != 0 && !(*p == kQuote && (p[1] == '>' || p[1] == ' '))) {
    if (out) *out++ = *p;
    ++p;
  }
  if (out) *out = 0;
  return p;
}

}  // namespace

extern "C" int StrGetLinkInfoW(const uint16_t *text, uint16_t *name, uint16_t *label, int32_t *direction) {
  // The keywords live on the stack of each call: no shared state.
  const char16_t opener[] = u"<LINK=\"", labelKey[] = u"LABEL=\"", dirKey[] = u"DIR=\"";
  if (!text || !startsWith(text, opener)) return kTrvErrNotALink;
  if (direction) *direction = 0;
  if (label) *label = 0;
  const uint16_t *p = copyValue(text + length(opener), name);
  while (p[0] == kQuote && p[1] == ' ') {
    p += 2;
    if (startsWith(p, labelKey)) {
      p = copyValue(p + length(labelKey), label);
    } else if (startsWith(p, dirKey)) {
      if (direction) *direction = int32_t(p[length(dirKey)]) - 0x30;
      return 0;
    } else {
      return kTrvErrBadLinkAttribute;
    }
  }
  return 0;
}
