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
  kTrvErrJavaOpen = 0x201,   /* Java open: the context could not be made */
  kTrvErrCannotOpen = 0x202, /* the database file cannot be opened */
  kTrvErrNoResource = 0x203, /* no resource of that type and number */
  kTrvErrNotOpenDb = 0x205,  /* the database is not open */

  /* 0x4xx: dictionary decoder, fuzzy search, merger */
  kTrvErrDictVersion = 0x401, /* dictionary version outside 610..618 */
  kTrvErrNoPair = 0x403,      /* no pair dictionary context */
  kTrvErrIndexRange = 0x407,
  kTrvErrNullContext = 0x40A,
  kTrvErrNullArgument = 0x40B,
  kTrvErrIdMismatch = 0x410,
  kTrvErrBadJump = 0x414,     /* a quick-access address lies past its page */
  kTrvErrTextTooLong = 0x415, /* a decoded piece or kind string is implausibly long (recorded) */
  kTrvErrErrorIndex = 0x416,  /* error-list index not below its count */
  kTrvErrUnicodeDict = 0x41D,
  kTrvErrNoSecondaryIndex = 0x41E, /* the dictionary has no secondary index */
  kTrvErrNoHeadwordIndex = 0x41F,  /* the dictionary has no headword index */
  kTrvErrStopDelivery = 0x420,     /* from a translation callback: decode the rest silently */
  kTrvErrNestingDepth = 0x422,     /* translations nested deeper than 2 */
  /* @fuzzy-codes */
  kTrvErrPatternTooLong = 0x423, /* a fuzzy pattern of 63 characters or more */
  kTrvErrNoPackedList = 0x424,   /* a packed word list was required; the dictionary has none */
  kTrvErrOddChunk = 0x425,       /* an inflated chunk of a UTF-16 word list has an odd byte count */
  /* @decoder-codes: corrupt dictionary files */
  /* a resource shorter than its fixed layout (header, tree header, symbols, code page) */
  kTrvErrDictShortResource = 0x430,
  /* header fields that cannot be decoded: fewer than 3 trees, a bit width above 32, a count beyond 2^31 - 1 */
  kTrvErrDictBadHeader = 0x431,
  /* a tree's node area empty, a node size outside 1..3, a region outside its parent; a link tree for words */
  kTrvErrDictBadTree = 0x432,
  /* a fast table naming a record, symbol or code length outside its tree */
  kTrvErrDictBadFastTable = 0x433,
  /* a quick-access table shorter than its count, out of order, or naming a word past the list */
  kTrvErrDictBadQuickIndex = 0x434,
  /* "COMP" does not hold the table its header declares */
  kTrvErrDictBadCompareData = 0x435,
  /* a decoded string would overflow its buffer */
  kTrvErrDictTextOverflow = 0x436,
  /* a kind string names a tree the dictionary lacks */
  kTrvErrDictBadTreeNumber = 0x437,
  /* a shared-prefix length beyond the previous text */
  kTrvErrDictBadPrefix = 0x438,
  /* a bit address past the end of its page, or beyond 32 bits */
  kTrvErrDictBadAddress = 0x439,
  /* a meta item larger than its data resources, or its index entry cut */
  kTrvErrDictBadMetaItem = 0x43A,
  /* @search-codes: information texts, language names, dictionary strings */
  kTrvErrNoInfo = 0x402,              /* information number out of range, or an empty "INFO" */
  kTrvErrUnknownLanguageCode = 0x419, /* a language code without a default name */
  kTrvErrDestinationTooSmall = 0x41B, /* the destination cannot hold the length asked for */
  kTrvErrUnknownStringKind = 0x41C,   /* a dictionary string kind of 1 or above 10 */
  /* a "LANG" record shorter than the string asked of it */
  kTrvErrDictBadLang = 0x440,

  /* @merge-codes: the merger */
  kTrvErrMergeFull = 0x404,           /* all n dictionaries of the merge are added */
  kTrvErrLanguageMismatch = 0x406,    /* a dictionary's languages do not match the merge's */
  kTrvErrCacheEntry = 0x408,          /* cache entry number not below the used count */
  kTrvErrNullState = 0x409,           /* null merge state */
  kTrvErrNoWordLeft = 0x40C,          /* no member dictionary has a word left, or gave none */
  kTrvErrTranslationRange = 0x40D,    /* translation number not below the members of the group */
  kTrvErrDictionaryIndex = 0x40F,     /* dictionary index at or above n */
  kTrvErrTooManyDictionaries = 0x411, /* more than 32 dictionaries requested */
  kTrvErrNoPairMatch = 0x412,         /* no member has exactly the merge's language pair */
  kTrvErrErrorNumber = 0x417,         /* error number beyond the merged error list */
  kTrvErrMergeNotReady = 0x418,       /* a merged-list operation before every dictionary is added */

  /* 0x5xx: sound base and its Java binding */
  /* @sound-codes (the sound issue fills this range) */
  kTrvErrSoundNullContext = 0x501, /* null sound context */
  kTrvErrSoundAlreadyOpen = 0x502, /* sSoundInit on an open context */
  kTrvErrSoundNotOpen = 0x503,     /* the sound context is not open (or null) */
  kTrvErrSoundWordRange = 0x504,   /* word number outside the base */
  kTrvErrSoundAbout = 0x506,       /* sSoundAbout with flag 0 */
  kTrvErrSoundCreateFile = 0x507,  /* the WAV file cannot be created */
  kTrvErrSpeexDecoder = 0x508,     /* the Speex decoder cannot be created */
  kTrvErrSpeexNullData = 0x509,    /* a recording without data */
  kTrvErrSpeexQuality = 0x50A,     /* quality class not 1 to 7 */
  kTrvErrSpeexLength = 0x50B,      /* recording not a whole number of frames */
  kTrvErrSoundVersion = 0x50C,     /* sound base version not 4 to 7 */
  kTrvErrSoundBadTree = 0x50D,     /* decoding tree too long, malformed or left by a walk */
  kTrvErrSoundWordTooLong = 0x50E, /* a word of the list exceeds 63 bytes */
  kTrvErrSoundBadStream = 0x50F,   /* word stream or index record points past its page */
  kTrvErrSoundBadWave = 0x510,     /* a recording chain points outside its resource */

  /* 0x6xx: text and collation */
  kTrvErrUnknownLanguage = 0x603, /* language unknown to the by-language converters */
  /* @locale-codes */
  kTrvErrNoRoom = kTrvErrNoMemory, /* the destination is too small for the result */
  kTrvErrBadHex = 0x40C,           /* not a hexadecimal digit, or more than eight digits */
  kTrvErrNonAsciiByte = 0x601,     /* default widening met a byte of 0x80 or above */
  kTrvErrCannotCombine = 0x602,    /* compare tables cannot be converted or combined */
  kTrvErrNotALink = 0x604,         /* the text does not begin with the link opener */
  kTrvErrBadLinkAttribute = 0x605, /* a link attribute other than LABEL and DIR */
  kTrvErrBadCompareTable = 0x606,  /* a compare table's counts exceed its length */

  /* 0x7xx: bundles and the inflater */
  /* @bundle-codes */
  kTrvErrNotComponent = 0x701,  /* the dictionary is not a component of the bundle */
  kTrvErrBundleIndex = 0x702,   /* component index at or beyond the bundle's records */
  kTrvErrBundleCorrupt = 0x703, /* a bundle resource is too short for its fields, or a name unterminated */
  /* @inflater-codes: the packed word list */
  kTrvErrInflateState = 0x704,   /* inconsistent inflater state or bad arguments */
  kTrvErrInflateData = 0x705,    /* corrupt or cut deflate data, or a corrupt word in the inflated list */
  kTrvErrInflateMemory = 0x706,  /* the inflater ran out of memory */
  kTrvErrInflateOutput = 0x707,  /* the output step failed (an odd chunk of a UTF-16 list) */
  kTrvErrInflateVersion = 0x708, /* the zlib library is not the version built against */
};

#endif
