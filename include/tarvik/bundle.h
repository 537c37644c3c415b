/* Bundles: a small resource database that names a group of dictionaries and
 * lists the identifiers of its components. Its resources:
 *   "HEAD" 0  offset 12: component count, big-endian 16-bit; offset 16: the
 *             bundle name, a 128-byte field of single-byte text, terminated
 *             within the field.
 *   "COMP" 0  8-byte records, length / 8 of them: bytes 0-3 a component's
 *             identifier as stored (as passed to trvOpenDictionary), bytes
 *             4-7 copied as they are.
 *   "LANG" n  n = 0, 1, ... without gaps: a language code (four letters in
 *             memory order), then the name in that language as a terminated
 *             UTF-16 string.
 * The count in "HEAD" and the records of "COMP" are independent; each
 * operation says which it uses.
 *
 * Every operation takes the bundle identifier first and the folder path
 * (ending in "/", not null) last, opens the bundle, reads what it needs and
 * closes it again: nothing stays open or allocated after any return. Codes of
 * the container pass through: kTrvErrCannotOpen (no bundle file),
 * kTrvErrNoResource (a needed resource is missing) and kTrvErrNoMemory. The
 * bundle is untrusted: a resource too short for the fields an operation reads
 * gives kTrvErrBundleCorrupt and nothing is written. */
#ifndef TARVIK_BUNDLE_H
#define TARVIK_BUNDLE_H

#include "tarvik/api.h"

TRV_BEGIN_DECLS

/* 0 when a "COMP" record's first four bytes hold dictionary, else
 * kTrvErrNotComponent. */
TRV_API int BundleIsComponentOf(uint32_t bundle, uint32_t dictionary, const char *path);

/* Stores the component count of "HEAD" in *count. Returns 0,
 * kTrvErrNullArgument (count null) or kTrvErrBundleCorrupt ("HEAD" shorter
 * than 14 bytes). */
TRV_API int BundleGetComponentCount(uint32_t bundle, uint16_t *count, const char *path);

/* Copies the bytes of "COMP" into destination. *size is the room in bytes on
 * entry; when "COMP" is shorter it becomes its length. Exactly *size bytes
 * are copied, whole records or not. Returns 0 or kTrvErrNullArgument
 * (destination or size null). */
TRV_API int BundleGetComponents(uint32_t bundle, void *destination, uint16_t *size, const char *path);

/* Copies "COMP" record index (8 bytes) into destination. Returns 0,
 * kTrvErrNullArgument, or kTrvErrBundleIndex when index is not below the
 * number of whole records (destination untouched). */
TRV_API int BundleGetComponent(uint32_t bundle, uint32_t index, void *destination, const char *path);

/* Copies the 128-byte name field of "HEAD" into destination (128 bytes) as
 * it is. Returns 0, kTrvErrNullArgument, or kTrvErrBundleCorrupt when "HEAD"
 * is shorter than 144 bytes. */
TRV_API int BundleGetName(uint32_t bundle, uint8_t *destination, const char *path);

/* The bundle name in language (a language code) as UTF-16, into destination
 * of size bytes (size / 2 units): the name of the first "LANG" resource whose
 * code matches, copied as StrWNCopy does; when none matches, the "HEAD" name
 * widened byte for byte as StrANSI2UnicodeDefault does (0xE9 becomes U+00E9).
 * Either way the result is terminated only when the room leaves space for the
 * terminator. Returns 0, kTrvErrNullArgument, kTrvErrNoResource (no "LANG"
 * matches and "HEAD" is missing) or kTrvErrBundleCorrupt (a "LANG" shorter
 * than 4 bytes or its name unterminated within it, or a "HEAD" needed for the
 * fallback shorter than 144 bytes or its name unterminated within the field);
 * nothing is written on an error. */
TRV_API int BundleGetUnicodeName(uint32_t bundle, uint32_t language, uint16_t *destination, uint32_t size,
                                 const char *path);

TRV_END_DECLS

#endif
