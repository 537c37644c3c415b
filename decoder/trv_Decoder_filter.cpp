// Filters: which of a Japanese or Chinese dictionary's two lists the UTF-16
// operations show, chosen by the script of what the user typed.
#include "decoder/DecoderInternal.h"

namespace trv::decoder {
namespace {

constexpr uint16_t kTab = 0x0009;
constexpr uint32_t kJapanese = TRV_CODE('j', 'a', 'p', 'a');
constexpr uint32_t kChinese = TRV_CODE('c', 'h', 'i', 'n');

enum class Class { kNone, kA, kB };

bool inRange(uint16_t u, uint16_t low, uint16_t high) { return u >= low && u <= high; }

Class japaneseClass(const ExtractorContext *, uint16_t u) {
  if (inRange(u, 'A', 'Z') || inRange(u, 'a', 'z') || inRange(u, 0x3042, 0x30FE)) return Class::kA;
  if (inRange(u, 0x3100, 0xFAFF)) return Class::kB;
  return Class::kNone;
}

// Han and the CJK blocks around it first; then any unit the collation knows.
Class chineseClass(const ExtractorContext *ctx, uint16_t u) {
  if (inRange(u, 0x3000, 0xFAFF)) return Class::kB;
  const auto *table = static_cast<const CmpWideHeader *>(ctx->compareTable);
  if (!table) return Class::kNone;
  const auto *simple = reinterpret_cast<const CmpSimpleEntry *>(table + 1);
  return GetMass(u, simple, table->simpleCount, table->lookupMode, 0) != 0 ? Class::kA : Class::kNone;
}

// The state of the first classified unit before the end or a TAB; the
// current state when there is none.
template <class Classify>
int32_t filter(const ExtractorContext *ctx, const uint16_t *text, Classify classify, int32_t stateA, int32_t stateB) {
  for (const uint16_t *p = text; p && *p && *p != kTab; ++p) {
    switch (classify(ctx, *p)) {
      case Class::kA:
        return stateA;
      case Class::kB:
        return stateB;
      case Class::kNone:
        break;
    }
  }
  return ctx->filterState;
}

int32_t japanese(const ExtractorContext *ctx, const uint16_t *text) { return filter(ctx, text, japaneseClass, 0, 1); }
int32_t chinese(const ExtractorContext *ctx, const uint16_t *text) { return filter(ctx, text, chineseClass, 1, 0); }

}  // namespace
}  // namespace trv::decoder

using namespace trv;
using namespace trv::decoder;

extern "C" {

TRV_API int ExtractorSetFilterState(ExtractorContext *ctx, const int32_t *state) {
  if (!ctx) return kTrvErrNullContext;
  if (!state) return kTrvErrNullArgument;
  ctx->filterState = *state;
  return kTrvOk;
}

TRV_API int ExtractorDoFilter(ExtractorContext *ctx, const uint16_t *text, int32_t *changed) {
  if (!ctx) return kTrvErrNullContext;
  const int32_t before = ctx->filterState;
  if (ctx->language == kJapanese) {
    ctx->filterState = japanese(ctx, text);
  } else if (ctx->language == kChinese) {
    ctx->filterState = chinese(ctx, text);
  }
  if (changed) *changed = ctx->filterState != before ? 1 : 0;
  return kTrvOk;
}

TRV_API int32_t ExtrctorDoFilterForJapanese(ExtractorContext *ctx, const uint16_t *text) {
  return ctx ? japanese(ctx, text) : 0;
}

TRV_API int32_t ExtrctorDoFilterForChinese(ExtractorContext *ctx, const uint16_t *text) {
  return ctx ? chinese(ctx, text) : 0;
}

}  // extern "C"
