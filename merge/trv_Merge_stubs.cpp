// Placeholders of the merger's operations not written yet; each moves to
// its own file as it is written.
#include "tarvik/errors.h"
#include "tarvik/merge.h"

extern "C" {

// The casts to void only keep the compiler from warning about unused parameters. ctx is not zeroed
// here, so its fields must not be read after the call.
int MergeInit(MergeContext *ctx, uint32_t count, TranslationCallback callback, void *callbackData, const char *path, uint32_t thisLanguage, uint32_t pairLanguage, uint8_t unicode) {
  (void)ctx;
  (void)count;
  (void)callback;
  (void)callbackData;
  (void)path;
  (void)thisLanguage;
  (void)pairLanguage;
  (void)unicode;
  return kTrvErrMergeNotReady;
}

// The special identifier 0xFFFFFFFF gets the same error as a real one.
int MergeAddDictionary(MergeContext *ctx, uint32_t identifier) {
  (void)ctx;
  (void)identifier;
  return kTrvErrMergeNotReady;
}

// Releases nothing and reports an error even for a null context, so whatever ctx holds stays with
// the caller.
int MergeClose(MergeContext *ctx) {
  (void)ctx;
  return kTrvErrMergeNotReady;
}

int MergeCreateUnicodeCompareTable(MergeContext *ctx, int32_t which) {
  (void)ctx;
  (void)which;
  return kTrvErrMergeNotReady;
}

// MergeInit in trv_Merge_set.cpp returns this result as its own. With this body it ends in
// kTrvErrMergeNotReady after its buffers are allocated, and they still need MergeClose.
int MergeCacheInit(MergeContext *ctx) {
  (void)ctx;
  return kTrvErrMergeNotReady;
}

// Has no result, so MergeClose carries on past it and zeroes ctx as usual.
void MergeCacheClose(MergeContext *ctx) {
  (void)ctx;

}

void MergeCacheClear(MergeContext *ctx) {
  (void)ctx;

}

// *out is not written, so set it to null beforehand or test the result before using it.
int MergeGetCurrentState(MergeContext *ctx, MergeState **out) {
  (void)ctx;
  (void)out;
  return kTrvErrMergeNotReady;
}

// Frees nothing, which fits MergeGetCurrentState above, as that hands out no state.
void MergeFreeState(MergeState *state) {
  (void)state;

}

// A loop bounded by this count does not run at all.
int32_t MergeGetNumberOfWords(MergeContext *ctx) {
  (void)ctx;
  return 0;
}

// This 0 is a constant and not a sign that the first word is current.
int32_t MergeGetCurrentIndex(MergeContext *ctx) {
  (void)ctx;
  return 0;
}

uint32_t MergeGetNumberOfTranslation(MergeContext *ctx) {
  (void)ctx;
  return 0;
}

// Test for null before comparing with the table.
const void * MergeGetSortTable(MergeContext *ctx) {
  (void)ctx;
  return nullptr;
}

// Agrees with MergeGetSortTable, as the two must name the same table.
const void * MergeGetCMPTable(MergeContext *ctx) {
  (void)ctx;
  return nullptr;
}

const void * MergeGetSecondSortTable(MergeContext *ctx) {
  (void)ctx;
  return nullptr;
}

const uint8_t * MergeGetThisSymbolTable(MergeContext *ctx) {
  (void)ctx;
  return nullptr;
}

const uint8_t * MergeGetPairSymbolTable(MergeContext *ctx) {
  (void)ctx;
  return nullptr;
}

// The selector is not looked at, so both sides give null.
const void * MergeGetUnicodeTable(MergeContext *ctx, int32_t which) {
  (void)ctx;
  (void)which;
  return nullptr;
}

// Null is also the answer for an index out of range, so callers need that test in any case.
ExtractorContext * MergeGetDictionary(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;
  return nullptr;
}

// The result is null and not an empty string, so test it before reading any text. The other name
// getters below behave alike.
const uint8_t * MergeGetDictionaryFullName(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;
  return nullptr;
}

const uint8_t * MergeGetDictionaryName(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;
  return nullptr;
}

const uint8_t * MergeGetDictionaryThematicName(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;
  return nullptr;
}

const uint8_t * MergeGetDictionaryAuthorName(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;
  return nullptr;
}

const uint8_t * MergeGetDictionarySiteName(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;
  return nullptr;
}

// Zero identifies no build, so do not compare it with a required number.
uint32_t MergeGetMergeBuild(void) {
  return 0;
}

uint32_t MergeGetInterfaceVersion(void) {
  return 0;
}

uint32_t MergeGetDecoderBuild(void) {
  return 0;
}

uint32_t MergeGetMinimalDictionaryVersion(void) {
  return 0;
}

// Together with the minimum of 0 this gives a range that holds only version 0, so a range check
// refuses every other version.
uint32_t MergeGetMaximalDictionaryVersion(void) {
  return 0;
}

// *out keeps its old value, as it does in the three getters that follow. Use it only after kTrvOk.
int MergeGetThisLanguage(MergeContext *ctx, uint32_t index, uint32_t *out) {
  (void)ctx;
  (void)index;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetPairLanguage(MergeContext *ctx, uint32_t index, uint32_t *out) {
  (void)ctx;
  (void)index;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetDictID(MergeContext *ctx, uint32_t index, uint32_t *out) {
  (void)ctx;
  (void)index;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetPairDictID(MergeContext *ctx, uint32_t index, uint32_t *out) {
  (void)ctx;
  (void)index;
  (void)out;
  return kTrvErrMergeNotReady;
}

// The handle is left as it was, so it must not be read or released after this error.
int MergeGetResource(MergeContext *ctx, uint32_t index, ResourceHandle *res, uint32_t type, uint32_t number) {
  (void)ctx;
  (void)index;
  (void)res;
  (void)type;
  (void)number;
  return kTrvErrMergeNotReady;
}

// Unlike the lookup in trv_Merge_set.cpp, this one does not clear the handle when it fails.
int MergeGetResourceByDictID(MergeContext *ctx, uint32_t dictId, ResourceHandle *res, uint32_t type, uint32_t number) {
  (void)ctx;
  (void)dictId;
  (void)res;
  (void)type;
  (void)number;
  return kTrvErrMergeNotReady;
}

int MergeReleaseResource(ResourceHandle *res) {
  (void)res;
  return kTrvErrMergeNotReady;
}

int MergeGetDictionaryVersion(MergeContext *ctx, uint32_t index, uint8_t *out) {
  (void)ctx;
  (void)index;
  (void)out;
  return kTrvErrMergeNotReady;
}

// Neither the text nor the found value is written, so the destination is not terminated here
// either.
int MergeGetUnicodeString(MergeContext *ctx, uint32_t index, uint32_t language, uint32_t kind, uint16_t *destination, uint32_t room, uint32_t *found) {
  (void)ctx;
  (void)index;
  (void)language;
  (void)kind;
  (void)destination;
  (void)room;
  (void)found;
  return kTrvErrMergeNotReady;
}

int32_t MergeSetSpeedUp(MergeContext *ctx, int32_t value) {
  (void)ctx;
  (void)value;
  return 0;
}

// Reports an error where a null dictionary set in trv_Merge_set.cpp counts as success.
int MergeClearError(MergeContext *ctx) {
  (void)ctx;
  return kTrvErrMergeNotReady;
}

// A loop up to this count makes no call to MergeGetErrorCode, which would return an error.
uint16_t MergeGetNumberOfError(MergeContext *ctx) {
  (void)ctx;
  return 0;
}

int MergeGetErrorCode(MergeContext *ctx, uint32_t number, uint16_t *code, uint32_t *dictId, uint32_t *dictIndex) {
  (void)ctx;
  (void)number;
  (void)code;
  (void)dictId;
  (void)dictIndex;
  return kTrvErrMergeNotReady;
}

uint32_t MergeCacheDelta(MergeContext *ctx) {
  (void)ctx;
  return 0;
}

uint32_t MergeCacheCovering(MergeContext *ctx) {
  (void)ctx;
  return 0;
}

// *entry is not set, so check the result before using it as a position.
int MergeCacheTestForIndex(MergeContext *ctx, int32_t index, int32_t *entry) {
  (void)ctx;
  (void)index;
  (void)entry;
  return kTrvErrMergeNotReady;
}

int MergeCacheTestAndAdd(MergeContext *ctx, int32_t index) {
  (void)ctx;
  (void)index;
  return kTrvErrMergeNotReady;
}

int MergeCacheSaveCurrent(MergeContext *ctx) {
  (void)ctx;
  return kTrvErrMergeNotReady;
}

int MergeCacheGotoForIndex(MergeContext *ctx, int32_t k) {
  (void)ctx;
  (void)k;
  return kTrvErrMergeNotReady;
}

// With no return value, the caller cannot learn from the call that ctx is unchanged.
void MergeInsertDictionaryW(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;

}

void MergeInsertDictionary(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;

}

// A loop that runs while the result is kTrvOk ends at its first call.
int MergeGetNextWordW(MergeContext *ctx, const uint16_t **out) {
  (void)ctx;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetNextWord(MergeContext *ctx, const uint8_t **out) {
  (void)ctx;
  (void)out;
  return kTrvErrMergeNotReady;
}

// Neither count nor *out is set, and the position of the merge does not move.
int MergeGetWordByIndexW(MergeContext *ctx, int32_t index, uint16_t *count, const uint16_t **out) {
  (void)ctx;
  (void)index;
  (void)count;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetWordByIndex(MergeContext *ctx, int32_t index, uint16_t *count, const uint8_t **out) {
  (void)ctx;
  (void)index;
  (void)count;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetLastIndexWithoutEnd(MergeContext *ctx, int32_t count, int32_t *out) {
  (void)ctx;
  (void)count;
  (void)out;
  return kTrvErrMergeNotReady;
}

// The query is not read, so its content has no effect on the result.
int MergeGetWordByTextW(MergeContext *ctx, const uint16_t *query, const uint16_t **out) {
  (void)ctx;
  (void)query;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetWordByText(MergeContext *ctx, const uint8_t *query, const uint8_t **out) {
  (void)ctx;
  (void)query;
  (void)out;
  return kTrvErrMergeNotReady;
}

// Unlike the byte version below, this one has a count argument, and it too stays unwritten.
int MergeGetWordByText_SmartW(MergeContext *ctx, const uint16_t *query, const uint16_t **out, int32_t *count) {
  (void)ctx;
  (void)query;
  (void)out;
  (void)count;
  return kTrvErrMergeNotReady;
}

int MergeGetWordByText_Smart(MergeContext *ctx, const uint8_t *query, const uint8_t **out) {
  (void)ctx;
  (void)query;
  (void)out;
  return kTrvErrMergeNotReady;
}

// The callback is not called, so anything it would collect through user stays empty.
int MergeSearchTextW(MergeContext *ctx, const uint16_t *pattern, MergeSearchCallback callback, void *user) {
  (void)ctx;
  (void)pattern;
  (void)callback;
  (void)user;
  return kTrvErrMergeNotReady;
}

int MergeSearchText(MergeContext *ctx, const uint8_t *pattern, MergeSearchCallback callback, void *user) {
  (void)ctx;
  (void)pattern;
  (void)callback;
  (void)user;
  return kTrvErrMergeNotReady;
}

// The result is a status code, not an ordering. Equal strings get it as well.
int MergeCompareStrings(MergeContext *ctx, const uint8_t *pattern, const uint8_t *text) {
  (void)ctx;
  (void)pattern;
  (void)text;
  return kTrvErrMergeNotReady;
}

int MergeCompareStringsW(MergeContext *ctx, const uint16_t *pattern, const uint16_t *text) {
  (void)ctx;
  (void)pattern;
  (void)text;
  return kTrvErrMergeNotReady;
}

int MergeCompareStringsCaselessW(MergeContext *ctx, const uint16_t *pattern, const uint16_t *text) {
  (void)ctx;
  (void)pattern;
  (void)text;
  return kTrvErrMergeNotReady;
}

// Leaves the search state alone and does not call progress.
int MergeFuzzySearch(MergeContext *ctx, struct FuzzySearchContext *state, int32_t packedRequired, FuzzyProgress progress, void *user) {
  (void)ctx;
  (void)state;
  (void)packedRequired;
  (void)progress;
  (void)user;
  return kTrvErrMergeNotReady;
}

// The same 0 comes back for any j, so it does not tell members apart.
uint32_t MergeGetDictIDByTranslationIndex(MergeContext *ctx, uint32_t j) {
  (void)ctx;
  (void)j;
  return 0;
}

int MergeTestWord(MergeContext *ctx, int32_t index, uint32_t *dictId) {
  (void)ctx;
  (void)index;
  (void)dictId;
  return kTrvErrMergeNotReady;
}

int MergeGetCurrentTranslation(MergeContext *ctx, uint32_t j, uint32_t *dictIndex) {
  (void)ctx;
  (void)j;
  (void)dictIndex;
  return kTrvErrMergeNotReady;
}

// The snapshot is only passed in. It stays the caller's to release with MergeFreeState.
int MergeGetTranslation(MergeContext *ctx, const MergeState *state, uint32_t j, uint32_t *dictIndex) {
  (void)ctx;
  (void)state;
  (void)j;
  (void)dictIndex;
  return kTrvErrMergeNotReady;
}

// A count of 0 keeps callers that loop over it away from the entry and word getters below.
int32_t MergeGetNumberOfAdditionalEntries(MergeContext *ctx, uint32_t index) {
  (void)ctx;
  (void)index;
  return 0;
}

int MergeGetAdditionalEntryW(MergeContext *ctx, uint32_t index, uint32_t k) {
  (void)ctx;
  (void)index;
  (void)k;
  return kTrvErrMergeNotReady;
}

int MergeGetAdditionalEntry(MergeContext *ctx, uint32_t index, uint32_t k) {
  (void)ctx;
  (void)index;
  (void)k;
  return kTrvErrMergeNotReady;
}

int MergeGetAdditionalWordW(MergeContext *ctx, uint32_t index, uint32_t k, const uint16_t **out) {
  (void)ctx;
  (void)index;
  (void)k;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeGetAdditionalWord(MergeContext *ctx, uint32_t index, uint32_t k, const uint8_t **out) {
  (void)ctx;
  (void)index;
  (void)k;
  (void)out;
  return kTrvErrMergeNotReady;
}

// Code that saves the filter and restores it later must check this result, or it would pass an
// unset value to MergeSetFilterState.
int MergeGetFilterState(MergeContext *ctx, int32_t *out) {
  (void)ctx;
  (void)out;
  return kTrvErrMergeNotReady;
}

int MergeSetFilterState(MergeContext *ctx, const int32_t *state) {
  (void)ctx;
  (void)state;
  return kTrvErrMergeNotReady;
}

// *changed is not written, so give it a value first if it is read regardless of the result.
int MergeDoFilter(MergeContext *ctx, const uint16_t *text, int32_t *changed) {
  (void)ctx;
  (void)text;
  (void)changed;
  return kTrvErrMergeNotReady;
}

int MergeGetLanguageTypeByFilter(MergeContext *ctx, uint8_t *out) {
  (void)ctx;
  (void)out;
  return kTrvErrMergeNotReady;
}

// Returns 0 for either side and any text, so the answer says nothing about the language.
int32_t MergeTestStringForLanguageW(MergeContext *ctx, const uint16_t *text, int32_t side) {
  (void)ctx;
  (void)text;
  (void)side;
  return 0;
}

int32_t MergeTestStringForLanguage(MergeContext *ctx, const uint8_t *text, int32_t side) {
  (void)ctx;
  (void)text;
  (void)side;
  return 0;
}

}  // extern "C"
