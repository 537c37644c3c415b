// Memory and string primitives over the C runtime, in the argument orders the
// engine is written against.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tarvik/support.h"

extern "C" {

TRV_API void *MemPtrNew(uint32_t size) {
  // A zero-byte block is still a distinct block, so null only ever means
  // exhaustion.
  return std::malloc(size ? size : 1);
}

TRV_API void MemPtrFree(void *p) { std::free(p); }

TRV_API void *MemMove(void *dst, const void *src, uint32_t count) {
  return count ? std::memmove(dst, src, count) : dst;
}

TRV_API void *MemSet(void *p, uint32_t count, int value) {
  return count ? std::memset(p, value & 0xFF, count) : p;
}

TRV_API uint32_t StrLen(const char *s) { return static_cast<uint32_t>(std::strlen(s)); }

TRV_API char *StrCopy(char *dst, const char *src) { return std::strcpy(dst, src); }

TRV_API char *StrCat(char *dst, const char *src) { return std::strcat(dst, src); }

TRV_API char *StrNCopy(char *dst, const char *src, uint32_t count) {
  return std::strncpy(dst, src, count);
}

TRV_API int isalpha_(int c) { return std::isalpha(c) ? 1 : 0; }

}  // extern "C"
