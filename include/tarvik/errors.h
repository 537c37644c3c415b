/* Result codes of the tarvik engine. 0 is success; every other code names one
 * failure, grouped by the layer that detects it. Codes of a lower layer pass
 * through the layers above unchanged. */
#ifndef TARVIK_ERRORS_H
#define TARVIK_ERRORS_H

enum {
  kTrvOk = 0,

  /* 0x1xx: general */
  kTrvErrSpeexNoMemory = 0x100, /* the sound decoder could not allocate */
  kTrvErrNoMemory = 0x101,      /* memory exhausted */
  kTrvErrNullArg = 0x103,       /* a required pointer argument is null */

  /* 0x2xx: resource container and the Java open */
  kTrvErrJavaOpen = 0x201,     /* Java open: the context could not be made */
  kTrvErrCannotOpen = 0x202,   /* the database file cannot be opened */
  kTrvErrNoResource = 0x203,   /* no resource of that type and number */
  kTrvErrNotOpenDb = 0x205,    /* the database is not open */

  /* 0x4xx: dictionary decoder, fuzzy search, merger */
  kTrvErrIndexRange = 0x407,
  kTrvErrNullContext = 0x40A,
  kTrvErrNullArgument = 0x40B,
  kTrvErrIdMismatch = 0x410,
  kTrvErrUnicodeDict = 0x41D,

  /* 0x5xx: sound base and its Java binding */
  /* @sound-codes (the sound issue fills this range) */

  /* 0x6xx: text and collation */
  kTrvErrUnknownLanguage = 0x603, /* language unknown to the by-language converters */
  /* @locale-codes */

  /* 0x7xx: bundles and the inflater */
  /* @bundle-codes */
};

#endif
