/* Text toolkit: byte and UTF-16 string routines, code conversions, the
 * hexadecimal parser and the link-markup parser. The collation half (compare
 * tables and the comparisons) is in tarvik/collation.h, included here.
 *
 * Byte strings are zero-terminated arrays of unsigned bytes; UTF-16 strings
 * zero-terminated arrays of 16-bit code units in machine order (no surrogate
 * handling: a code unit is a code unit). Every routine works in memory the
 * caller provides, allocates nothing and keeps no state.
 *
 * Routines without a destination size write as much as the input makes; the
 * caller sizes the destination: one UTF-16 unit per source byte for UTF-8 and
 * byte input, one byte per unit for byte output, three bytes per unit for UTF-8
 * output, each plus the terminator; for splits and links the source's length
 * plus the terminator. */
#ifndef TARVIK_LOCALE_H
#define TARVIK_LOCALE_H

#include "tarvik/api.h"
#include "tarvik/collation.h"

TRV_BEGIN_DECLS

/* ---- Byte strings -------------------------------------------------------- */

/* Compares unit by unit as unsigned bytes: 1, 0 or -1 (left greater, equal,
 * smaller). Neither may be null. */
TRV_API int StrCmp(const uint8_t *left, const uint8_t *right);

/* Copies source up to its first TAB (9) into first; when rest is given, what
 * follows that TAB (later TABs included) into rest, else rest is empty. Both
 * outputs are terminated. Returns 0, or kTrvErrNullArg for a null source or
 * first. */
TRV_API int StrSplitByDelimiter(const uint8_t *source, uint8_t *first, uint8_t *rest);

/* ---- UTF-16 strings ------------------------------------------------------ */

/* Units before the terminator; 0 for null. */
TRV_API uint32_t StrWLen(const uint16_t *text);

/* Copies source with its terminator. Returns 0 or kTrvErrNullArgument. */
TRV_API int StrWCopy(uint16_t *destination, const uint16_t *source);

/* Copies source into a destination of size bytes (size / 2 units): units until
 * the source terminator or the room is used up, then the terminator only if
 * room is left for it, so a source of room units or more is left
 * unterminated. Returns 0 or kTrvErrNullArgument. */
TRV_API int StrWNCopy(uint16_t *destination, const uint16_t *source, uint32_t size);

/* Compares as unsigned 16-bit units: 1, 0 or -1; 0 when either is null. */
TRV_API int StrWCmp(const uint16_t *left, const uint16_t *right);

/* StrWCmp over at most count units; count 0 gives 0. */
TRV_API int StrWNCmp(const uint16_t *left, const uint16_t *right, uint32_t count);

/* The first position of text where all of pattern follows; null when there is
 * none, text is empty, or either is null. An empty pattern matches at the
 * start of a non-empty text. */
TRV_API uint16_t *StrWStrStr(const uint16_t *text, const uint16_t *pattern);

/* StrSplitByDelimiter over UTF-16 units. */
TRV_API int StrWSplitByDelimiter(const uint16_t *source, uint16_t *first, uint16_t *rest);

/* ---- Hexadecimal --------------------------------------------------------- */

/* *symbol '0'-'9', 'A'-'F' or 'a'-'f' stores 0 to 15 in *digit and returns 0;
 * any other unit returns kTrvErrBadHex, writing nothing; a null pointer
 * kTrvErrNullArgument. */
TRV_API int HexWSymbolToDigit(const uint16_t *symbol, uint8_t *digit);

/* Parses text as at most eight hexadecimal digits into *value, which is set to
 * 0 first. Returns 0 (also for the empty text), kTrvErrNullArgument for a null
 * pointer, kTrvErrBadHex for more than eight units or a non-digit (then *value
 * holds the digits before it). No sign, prefix or space. */
TRV_API int StrWH2I(const uint16_t *text, uint32_t *value);

/* ---- Conversions (mind the argument orders) ------------------------------ */

/* Widens each byte to the unit of the same value into a destination of size
 * bytes (size / 2 units), terminating only when room is left. Returns 0,
 * kTrvErrNonAsciiByte when a byte was 0x80 or above (the conversion is
 * complete all the same), or kTrvErrNullArgument. */
TRV_API int StrANSI2UnicodeDefault(const uint8_t *source, uint16_t *destination, uint32_t size);

/* Converts through table (256 entries of two little-endian units, the second
 * 0 when a byte maps to one unit). *size is the destination size in bytes:
 * 0 measures (nothing written, *size set to the bytes needed including the
 * terminator); otherwise the result is written and *size becomes the bytes
 * written including the terminator. Returns 0; kTrvErrNoRoom when the result
 * does not fit (the output then holds the units that fit, terminated, and
 * *size is unchanged); kTrvErrNullArg for a null table, source or size, or a
 * null destination with a non-zero size. */
TRV_API int StrANSI2Unicode(const uint8_t *source, uint16_t *destination, uint16_t *size, const void *table);

/* Converts back to bytes into a destination of size bytes, cutting a longer
 * result silently. With table, a unit becomes the first byte whose entry's
 * first unit equals it, else replacement, else nothing; without table its low
 * 8 bits. Returns 0; kTrvErrNoRoom for size 0 (nothing written);
 * kTrvErrNullArg for a null source or destination, or a null table with a
 * non-zero replacement. */
TRV_API int StrUnicode2ANSI(const uint16_t *source, uint8_t *destination, uint32_t size, uint8_t replacement,
                            const void *table);

/* UTF-8 of at most three bytes a character to one unit each (overlong forms
 * decoded as they stand). Returns the units written including the terminator;
 * 0 for a null pointer (nothing written) or an invalid sequence (the units
 * before it are written, terminated). */
TRV_API uint16_t StrUTF8_2_UTF16(uint16_t *destination, const uint8_t *source);

/* UTF-16 to UTF-8, every unit (surrogates included) on its own in one to three
 * bytes. A null destination measures. Returns the bytes of the output
 * including the terminator; 0 for a null source. */
TRV_API uint16_t StrUTF16_2UTF8(uint8_t *destination, const uint16_t *source);

/* Bytes to UTF-16 by language code (TRV_CODE('r','u','s','s') and so on):
 * "russ" by code page 1251's Cyrillic letters, "engl", "fren", "germ",
 * "ital", "span" by code page 1252, "chin" as UTF-8 (a failure is not
 * reported). Returns 0, kTrvErrNullArg or kTrvErrUnknownLanguage. */
TRV_API int StrASCII2UnicodeByLanguage(const uint8_t *source, uint16_t *destination, uint32_t language);

/* UTF-16 to bytes by language code, the reverse of the above; a unit the code
 * page lacks becomes '?'. Returns 0, kTrvErrNullArg or kTrvErrUnknownLanguage. */
TRV_API int StrUnicode2ASCIIByLanguage(const uint16_t *source, uint8_t *destination, uint32_t language);

/* ---- Markup -------------------------------------------------------------- */

/* Parses link markup <LINK="name" LABEL="label" DIR="d">. name and label (each
 * null or a buffer of StrWLen(text) + 1 units) receive the values, terminated;
 * *direction (when given) the digit after DIR=" minus '0', nothing after DIR
 * being read. direction and label are cleared first. Returns 0,
 * kTrvErrNotALink (nothing written) or kTrvErrBadLinkAttribute (what was read
 * before stays). */
TRV_API int StrGetLinkInfoW(const uint16_t *text, uint16_t *name, uint16_t *label, int32_t *direction);

TRV_END_DECLS

#endif
