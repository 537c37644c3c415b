/* Sound base reader: a resource database holding a sorted, front-coded word
 * list with a block index and one Speex wideband recording per word.
 *
 * The caller owns the GlobalContext and passes it to every call. A context is
 * closed (all zero) or open; while open it owns the database handle, the block
 * index and the loaded word-list page, all released by sSoundClose. Texts an
 * operation hands back point into the context and stay valid until the next
 * operation on it. A context is used by one thread at a time.
 *
 * Every number inside a sound base is little-endian. All functions return 0
 * or a result code of tarvik/errors.h unless said otherwise; a lookup that
 * finds nothing is no failure (number -1, code 0). */
#ifndef TARVIK_SOUND_H
#define TARVIK_SOUND_H

#include "tarvik/api.h"
#include "tarvik/container.h"

/* Sizes of the records and buffers below. */
#define TRV_SOUND_HEADER_SIZE 1088 /* copy of the header resource */
#define TRV_SOUND_WORD_SIZE 64     /* current word: 63 bytes and a terminator */
#define TRV_SOUND_TREE_SIZE 256    /* decoding tree: at most 255 bytes */
#define TRV_SOUND_ASCII_TABLE_SIZE 768 /* InitASCIItable: 256 x (class, lower, upper) */
#define TRV_SOUND_CHINESE_RESULTS 32   /* syllable numbers of sSoundSearchChinese */
#define TRV_SOUND_NAME_UNITS 130   /* out buffer of the UTF-16 name getters, terminator included */
#define TRV_SOUND_BUILD 35         /* sSoundGetBuild */

/* Receives decoded PCM (see SpeexDecode). samples: 16-bit signed mono PCM in
 * machine order, valid only during the call; byteCount: bytes at samples
 * (twice the samples, at most 20 x 320); sampleRate: the header's rate; last:
 * 1 on the final call of a recording whose request asked for it; position: a
 * running byte position; userData: the context's callbackData.
 * Return 0 to continue; any other value stops the recording and becomes the
 * extraction's result. */
typedef int16_t (*SoundCallback)(const int16_t *samples, int16_t byteCount, int16_t sampleRate,
                                 int16_t last, int32_t position, void *userData);

TRV_PACK_BEGIN
/* The sound context. Clear it before the first sSoundInit. */
typedef struct GlobalContext {
  uint8_t header[TRV_SOUND_HEADER_SIZE]; /* copy of "DATA" 1000 (zero past its length) */
  uint32_t indexKey;                     /* database identifier XOR header keyWord */
  uint8_t currentWord[TRV_SOUND_WORD_SIZE]; /* word at the current position, terminated */
  uint32_t bitPosition;                  /* bit offset of the next word in `page` */
  uint32_t page;                         /* current page of the word-list stream */
  int32_t wordNumber;                    /* number of currentWord; block's first - 1 after a seek */
  int32_t wordCount;                     /* words in the base */
  uint8_t isOpen;                        /* 1 while open */
  ResourceHandle pageHandle;             /* the loaded word-list page */
  int32_t loadedPage;                    /* page in pageHandle, -1 when none */
  uint32_t indexCount;                   /* block index records */
  uint8_t *index8;                       /* records of 8 bytes (versions 4-6) + sentinel, or null */
  uint8_t *index12;                      /* records of 12 bytes (version 7) + sentinel, or null */
  uint32_t databaseId;                   /* identifier the base was opened with */
  uint8_t tree[TRV_SOUND_TREE_SIZE];     /* copy of "DATA" 1001 */
  uint8_t treeLength;                    /* its length in bytes */
  SoundCallback callback;                /* receives decoded PCM */
  DatabaseHandle *database;              /* heap-allocated handle of the open database */
  void *callbackData;                    /* handed to callback; sSoundInit stores the path */
  const void *sortTable;                 /* byte compare table for the block search, or null */
  uint8_t isChinese;                     /* 1 when the language code is "chin" */
} GlobalContext;

/* One recording to decode (built by sSoundPlaySoundByIndex, read by SpeexDecode). */
typedef struct DecodeRequest {
  const uint8_t *data;   /* first byte of the recording */
  int32_t length;        /* bytes in the recording */
  int32_t quality;       /* Speex quality class 1..7: fixes the coded frame length */
  SoundCallback callback;
  uint32_t sampleRate;   /* handed to the callback (16 bits used) */
  void *callbackData;
  uint8_t last;          /* non-zero: the final callback call carries last = 1 */
  uint32_t position;     /* in: start byte position; out: advanced by SpeexDecode */
} DecodeRequest;
TRV_PACK_END

#ifdef __cplusplus
#define TRV_SOUND_P sizeof(void *)
static_assert(offsetof(GlobalContext, indexKey) == 1088, "indexKey follows header");
static_assert(offsetof(GlobalContext, currentWord) == 1092, "currentWord follows indexKey");
static_assert(offsetof(GlobalContext, bitPosition) == 1156, "bitPosition follows currentWord");
static_assert(offsetof(GlobalContext, page) == 1160, "page follows bitPosition");
static_assert(offsetof(GlobalContext, wordNumber) == 1164, "wordNumber follows page");
static_assert(offsetof(GlobalContext, wordCount) == 1168, "wordCount follows wordNumber");
static_assert(offsetof(GlobalContext, isOpen) == 1172, "isOpen follows wordCount");
static_assert(offsetof(GlobalContext, pageHandle) == 1173, "pageHandle follows isOpen");
static_assert(offsetof(GlobalContext, loadedPage) == 1177 + 2 * TRV_SOUND_P, "loadedPage follows pageHandle");
static_assert(offsetof(GlobalContext, indexCount) == 1181 + 2 * TRV_SOUND_P, "indexCount follows loadedPage");
static_assert(offsetof(GlobalContext, index8) == 1185 + 2 * TRV_SOUND_P, "index8 follows indexCount");
static_assert(offsetof(GlobalContext, index12) == 1185 + 3 * TRV_SOUND_P, "index12 follows index8");
static_assert(offsetof(GlobalContext, databaseId) == 1185 + 4 * TRV_SOUND_P, "databaseId follows index12");
static_assert(offsetof(GlobalContext, tree) == 1189 + 4 * TRV_SOUND_P, "tree follows databaseId");
static_assert(offsetof(GlobalContext, treeLength) == 1445 + 4 * TRV_SOUND_P, "treeLength follows tree");
static_assert(offsetof(GlobalContext, callback) == 1446 + 4 * TRV_SOUND_P, "callback follows treeLength");
static_assert(offsetof(GlobalContext, database) == 1446 + 5 * TRV_SOUND_P, "database follows callback");
static_assert(offsetof(GlobalContext, callbackData) == 1446 + 6 * TRV_SOUND_P, "callbackData follows database");
static_assert(offsetof(GlobalContext, sortTable) == 1446 + 7 * TRV_SOUND_P, "sortTable follows callbackData");
static_assert(offsetof(GlobalContext, isChinese) == 1446 + 8 * TRV_SOUND_P, "isChinese follows sortTable");
static_assert(sizeof(GlobalContext) == 1447 + 8 * TRV_SOUND_P, "GlobalContext is packed");

static_assert(offsetof(DecodeRequest, length) == TRV_SOUND_P, "length follows data");
static_assert(offsetof(DecodeRequest, quality) == TRV_SOUND_P + 4, "quality follows length");
static_assert(offsetof(DecodeRequest, callback) == TRV_SOUND_P + 8, "callback follows quality");
static_assert(offsetof(DecodeRequest, sampleRate) == 2 * TRV_SOUND_P + 8, "sampleRate follows callback");
static_assert(offsetof(DecodeRequest, callbackData) == 2 * TRV_SOUND_P + 12, "callbackData follows sampleRate");
static_assert(offsetof(DecodeRequest, last) == 3 * TRV_SOUND_P + 12, "last follows callbackData");
static_assert(offsetof(DecodeRequest, position) == 3 * TRV_SOUND_P + 13, "position follows last");
static_assert(sizeof(DecodeRequest) == 3 * TRV_SOUND_P + 17, "DecodeRequest is packed");
#undef TRV_SOUND_P
#endif

TRV_BEGIN_DECLS

/* ---- Open, header and close ------------------------------------------- */

/* Opens the base path + identifier + ".prc" into ctx (clearing it first),
 * reading its header, decoding tree and block index; word-list pages and
 * recordings are loaded when needed. callbackData is set to path, which must
 * therefore outlive the extraction calls that use it.
 * Returns 0; kTrvErrSoundNullContext; kTrvErrSoundAlreadyOpen (the open base
 * untouched); kTrvErrNullArg (null path); the container's codes (file or
 * resource missing); kTrvErrNoMemory; kTrvErrSoundVersion (version not 4..7);
 * kTrvErrSoundBadTree (tree longer than 255 bytes). On any failure ctx is
 * left cleared with nothing held. A header longer than 1088 bytes is cut to
 * 1088 (nothing past 992 is read); a text field of the header that is not
 * terminated within its 64 bytes is cut at 63. */
TRV_API int sSoundInit(GlobalContext *ctx, uint32_t identifier, SoundCallback callback, const char *path);

/* Releases everything ctx holds and clears it, so it can be opened again.
 * Returns 0, kTrvErrSoundNullContext or kTrvErrSoundNotOpen. */
TRV_API int sSoundClose(GlobalContext *ctx);

/* Reads the header of a base without opening it, using ctx as scratch space
 * (ctx->header keeps the copy; ctx stays closed). Out pointers may be null.
 * wordCount: the word count of the header's version; langCode: first letter
 * in the lowest byte; headerByte: header byte 16.
 * Returns 0, kTrvErrSoundNullContext, kTrvErrSoundAlreadyOpen (an open ctx is
 * not touched), kTrvErrNullArg (null path), kTrvErrNoMemory, the container's
 * codes or kTrvErrSoundVersion. */
TRV_API int sSoundTestBase(GlobalContext *ctx, uint32_t identifier, const char *path, int32_t *wordCount,
                           uint32_t *langCode, uint8_t *headerByte);

/* *out := the number of words. Returns 0, kTrvErrSoundNullContext,
 * kTrvErrSoundNotOpen or kTrvErrNullArg. */
TRV_API int sSoundGetNumberWords(GlobalContext *ctx, int32_t *out);

/* Copies the first 8 bytes of "VERS" 0 to out (a shorter record is padded
 * with zeros). On failure the 8 bytes are zero.
 * Returns 0, kTrvErrNullArg (null out), kTrvErrSoundNotOpen or the
 * container's code (kTrvErrNoResource without a version record). */
TRV_API int sSoundGetSoundVersion(GlobalContext *ctx, uint8_t *out);

/* The sound engine's build number, TRV_SOUND_BUILD (a value, not a code). */
TRV_API int sSoundGetBuild(void);

/* Stores the byte compare table that orders block keys against a search text
 * (null: unsigned bytes). The table must outlive its use. No checks. */
TRV_API void sSoundSetSortTable(GlobalContext *ctx, const void *table);

/* Fills table (TRV_SOUND_ASCII_TABLE_SIZE bytes) with 256 entries of class
 * (0 letter, 1 space, 2 other), lower case and upper case by Latin-1 rules.
 * Returns 0 (kTrvErrNullArg for a null table). */
TRV_API int InitASCIItable(uint8_t *table);

/* ---- Word index: navigation and lookup --------------------------------- */
/* A `table` argument is a character table of InitASCIItable; null means the
 * built-in one. A corrupt word list is reported, never read past:
 * kTrvErrSoundBadTree (a tree walk that leaves the tree), kTrvErrSoundWordTooLong
 * (a word of more than 63 bytes), kTrvErrSoundBadStream (the stream or an index
 * record points past the loaded page), or the container's code for a missing
 * page (loadedPage is -1 afterwards). */

/* Positions before the first word of the block whose key is the greatest not
 * above text. Returns 0, kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
 * kTrvErrNullArg or a word-list code. */
TRV_API int sSoundGoToNearText(GlobalContext *ctx, const char *text);

/* Positions before the first word of the block holding word number.
 * Returns 0, kTrvErrSoundNullContext, kTrvErrSoundNotOpen,
 * kTrvErrSoundWordRange (number outside 0..wordCount-1) or a word-list code. */
TRV_API int sSoundGoToNearIndex(GlobalContext *ctx, int32_t number);

/* Decodes the next word into currentWord and adds 1 to wordNumber. The end of
 * the stream completes a word whose leading digit has been read, so a scan
 * past the last word reaches wordNumber == wordCount. On failure the position
 * and currentWord are unchanged. Returns 0,
 * kTrvErrSoundNullContext, kTrvErrSoundNotOpen or a word-list code. */
TRV_API int sSoundNextWord(GlobalContext *ctx, const uint8_t *table);

/* Normalises an 8-bit search text in place. Not Chinese: lower case by table,
 * each of ? ! , . ; : and the digits becomes a space, the text is cut at its
 * first "(", leading and trailing spaces go. Chinese: ASCII A-Z to lower
 * case, leading and trailing spaces go. Null ctx or text does nothing. */
TRV_API void sSoundStringPreprocess(GlobalContext *ctx, char *text, const uint8_t *table);

/* *number := the number of the word equal to text after preprocessing, or -1.
 * An empty text (or one preprocessing empties) gives -1 without moving the
 * position; otherwise the position ends at the word found or the first word
 * after the text. Returns 0, kTrvErrNullArg (null text or number),
 * kTrvErrNoMemory, kTrvErrSoundNullContext, kTrvErrSoundNotOpen or a
 * word-list code (number -1). */
TRV_API int sSoundTestWord(GlobalContext *ctx, const char *text, int32_t *number);

/* sSoundTestWord on a UTF-16 text converted by the base's language.
 * Returns 0, kTrvErrSoundNotOpen (null or closed ctx), kTrvErrNullArg,
 * kTrvErrNoMemory, kTrvErrUnknownLanguage or a code of sSoundTestWord. */
TRV_API int sSoundGetIndexByTextW(GlobalContext *ctx, const uint16_t *text, int32_t *number);

/* sSoundPlayByTextW without playing: in a Chinese base a text that splits
 * into known syllables gives *number = wordCount (a syllable sequence), one
 * with a unit above 0x1FFF or that does not split gives -1. */
TRV_API int sSoundTestWordW(GlobalContext *ctx, const uint16_t *text, int32_t *number);

/* Splits text into known syllables of 1 to 5 units, shortest first, depth
 * first, storing their numbers from results[0] on (results must hold
 * TRV_SOUND_CHINESE_RESULTS - depth numbers; the caller fills them with -1).
 * A syllable made only of the consonants b c d f g h k l m n p q r s t v w x z
 * is never tried. Returns 1 when the whole text splits in fewer than 32 - depth
 * syllables, else 0 (also for a null or closed ctx, text or results). */
TRV_API int sSoundSearchChinese(GlobalContext *ctx, const uint16_t *text, int32_t *results, int depth);

/* Writes the text of word number to out as UTF-16 (out must hold
 * TRV_SOUND_WORD_SIZE units; it is emptied first). Returns 0,
 * kTrvErrNullArg (null out), kTrvErrSoundNotOpen (null or closed ctx),
 * kTrvErrSoundWordRange (number outside 0..wordCount-1),
 * kTrvErrUnknownLanguage or a word-list code. */
TRV_API int sSoundGetWordByIndexW(GlobalContext *ctx, int32_t number, uint16_t *out);

/* ---- Extraction --------------------------------------------------------- */
/* Recordings are runs of Speex wideband frames of the length the header's
 * quality fixes (1..7: 15 20 25 33 43 52 60 bytes). With wordsPerWave 0,
 * "WAVE" n holds word n; with m > 0, "WAVE" n / m holds a chain of m entries
 * (16-bit offset of the next entry, then the recording). A chain offset
 * outside its resource gives kTrvErrSoundBadWave. */

/* Decodes the recording of word number and delivers it to the context's
 * callback: every ten frames (20 x 320 bytes) with last 0, then once more with
 * the remaining frames (possibly 0 bytes) and last as given. position, when
 * not null, gives the start byte position and receives the advanced one.
 * Returns 0, kTrvErrSoundNotOpen (null or closed ctx), kTrvErrSoundWordRange
 * (number < 0 or > wordCount), kTrvErrNoMemory, the container's code (no such
 * "WAVE"), kTrvErrSoundBadWave, a code of SpeexDecode or the callback's
 * non-zero result. Chunks already delivered are not taken back. */
TRV_API int sSoundPlaySoundByIndex(GlobalContext *ctx, int32_t number, uint8_t last, uint32_t *position);

/* sSoundPlaySoundByIndex (ctx, number, 1, null). */
TRV_API int sSoundGetWordByNumber(GlobalContext *ctx, int32_t number);

/* Decodes one recording and calls req->callback (see sSoundPlaySoundByIndex):
 * chunk calls at positions P + i x 640 for i = 9, 19, ..., the final call at
 * P + N x 640, and req->position := P + (N + N mod 10) x 640 afterwards
 * (N frames, P the position on entry; 640 bytes per 320-sample frame).
 * Returns 0, kTrvErrNullArg (null req or callback), kTrvErrSpeexNullData,
 * kTrvErrSpeexNoMemory, kTrvErrSpeexQuality, kTrvErrSpeexDecoder,
 * kTrvErrSpeexLength (length negative or not a multiple of the frame length,
 * before any callback) or the callback's non-zero result. A frame the
 * decoder rejects is delivered as silence. */
TRV_API int SpeexDecode(DecodeRequest *req);

/* Looks text up (sSoundTestWord) and extracts the word found; a text not in
 * the base gives kTrvErrSoundWordRange and no callback. Returns also
 * kTrvErrSoundNullContext, kTrvErrSoundNotOpen and the codes of both steps. */
TRV_API int sSoundGetWord(GlobalContext *ctx, const char *text);

/* sSoundGetWord on a UTF-16 text converted by the base's language.
 * Returns also kTrvErrSoundNotOpen (null ctx), kTrvErrNullArg,
 * kTrvErrNoMemory and kTrvErrUnknownLanguage. */
TRV_API int sSoundGetWordW(GlobalContext *ctx, const uint16_t *text);

/* Looks a UTF-16 text up and, when play is non-zero, extracts it. Not Chinese:
 * sSoundGetIndexByTextW, then sSoundGetWordByNumber (kTrvErrSoundWordRange
 * for a text not found). Chinese: the syllable split; not found gives -1 and
 * 0; found plays each syllable in order with one running position, last set
 * on the final one, and gives *number = wordCount. */
TRV_API int sSoundPlayByTextW(GlobalContext *ctx, const uint16_t *text, int32_t *number, uint8_t play);

/* *size := PCM bytes of word number's recording rounded up to whole ten-frame
 * chunks (frames x 640; no WAV header). Returns 0, kTrvErrNullArg,
 * kTrvErrSoundNotOpen, kTrvErrSoundWordRange, kTrvErrNoMemory, the
 * container's code, kTrvErrSoundBadWave or kTrvErrSpeexQuality. */
TRV_API int sSoundGetWAVSizeByNumber(GlobalContext *ctx, int32_t number, uint32_t *size);
/* The same for the word a text finds (sSoundTestWord). */
TRV_API int sSoundGetWAVSize(GlobalContext *ctx, const char *text, uint32_t *size);
/* The same for a UTF-16 text converted by the base's language. */
TRV_API int sSoundGetWAVSizeW(GlobalContext *ctx, const uint16_t *text, uint32_t *size);

/* a x b modulo 2^32. */
TRV_API uint32_t sSoundMul32U(uint32_t a, uint32_t b);
/* a / divisor rounded down by bytewise long division with a 16-bit remainder:
 * exact for divisors 1 to 256. A divisor of 0 gives 0. */
TRV_API uint32_t sSoundDiv32U(uint32_t a, uint32_t divisor);
/* a - divisor x sSoundDiv32U(a, divisor). */
TRV_API uint32_t sSoundMod32U(uint32_t a, uint32_t divisor);

/* ---- Information -------------------------------------------------------- */

/* Each stores in *out the address of a zero-terminated header text inside ctx
 * (valid while the base stays open; do not change it) and returns 0; for a
 * null or closed ctx it stores null and returns kTrvErrSoundNotOpen.
 * A null out gives kTrvErrNullArg. */
TRV_API int sSoundGetAuthor(GlobalContext *ctx, const char **out);
TRV_API int sSoundGetAuthorWeb(GlobalContext *ctx, const char **out);
TRV_API int sSoundGetQualityText(GlobalContext *ctx, const char **out);
TRV_API int sSoundGetMarketingName(GlobalContext *ctx, const char **out);
TRV_API int sSoundGetSizeName(GlobalContext *ctx, const char **out);
TRV_API int sSoundGetQualityName(GlobalContext *ctx, const char **out);
TRV_API int sSoundGetLanguageName(GlobalContext *ctx, const char **out);

/* *out := the base's language code (first letter in the lowest byte).
 * Returns 0, kTrvErrSoundNotOpen or kTrvErrNullArg. */
TRV_API int sSoundGetLangCode(GlobalContext *ctx, uint32_t *out);

/* Copies the marketing name of "LANG" resource whose code is language
 * (searched from "LANG" 0 up to the first missing number) into text, which
 * must hold TRV_SOUND_NAME_UNITS units; a longer name is cut there. found
 * (when not null) receives the resource's code. Without a match it receives
 * 0 and text the header's 8-bit marketing name widened byte for byte.
 * Returns 0, kTrvErrSoundNotOpen or kTrvErrNullArg (null text). */
TRV_API int sSoundGetUnicodeMarketingName(GlobalContext *ctx, uint32_t language, uint32_t *found,
                                          uint16_t *text);
/* The same over the language names, falling back to the header's languageName. */
TRV_API int sSoundGetUnicodeLanguageName(GlobalContext *ctx, uint32_t language, uint32_t *found,
                                         uint16_t *text);

/* Returns kTrvErrSoundNotOpen for a null or closed ctx, kTrvErrSoundAbout
 * when flag is 0, otherwise 0. No other effect. */
TRV_API int sSoundAbout(GlobalContext *ctx, int flag);

TRV_END_DECLS

#endif
