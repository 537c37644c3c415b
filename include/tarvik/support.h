/* Memory, string and file-search primitives with the names and argument orders
 * the whole engine is written against. None checks its pointers. */
#ifndef TARVIK_SUPPORT_H
#define TARVIK_SUPPORT_H

#include "tarvik/api.h"

TRV_BEGIN_DECLS

/* A new uninitialised block of size bytes, or null when memory is exhausted.
 * Every block the engine hands out comes from here. */
TRV_API void *MemPtrNew(uint32_t size);
/* Releases a block of MemPtrNew; null does nothing. */
TRV_API void MemPtrFree(void *p);
/* Copies count bytes; the areas may overlap. Returns dst. */
TRV_API void *MemMove(void *dst, const void *src, uint32_t count);
/* Sets count bytes to the low 8 bits of value. Note the order: count first.
 * Returns p. */
TRV_API void *MemSet(void *p, uint32_t count, int value);

/* Bytes before the terminator. */
TRV_API uint32_t StrLen(const char *s);
/* Copies src with its terminator. Returns dst. */
TRV_API char *StrCopy(char *dst, const char *src);
/* Appends src and a terminator at dst's terminator. Returns dst. */
TRV_API char *StrCat(char *dst, const char *src);
/* Copies at most count bytes, zero-filling the rest of count when src is
 * shorter; when src has count bytes or more no terminator is written. */
TRV_API char *StrNCopy(char *dst, const char *src, uint32_t count);
/* Non-zero when the runtime's isalpha calls c a letter. */
TRV_API int isalpha_(int c);

/* Searches folder (ending in "/") depth first for the first entry whose name
 * ends with suffix, ignoring ASCII case. Each directory's entries are sorted
 * by name and walked from the greatest; a matching directory matches like a
 * file, any other directory but "." and ".." is searched in turn. Symbolic
 * links are not followed, and a sub-folder path longer than 4095 bytes is
 * skipped. On a match result receives folder + name (result must hold the
 * longest path that can be found) and 1 is returned; otherwise 0 and result
 * is unchanged. */
TRV_API int FindFile(const char *folder, const char *suffix, char *result);

TRV_END_DECLS

#endif
