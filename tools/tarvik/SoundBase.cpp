#include "tools/tarvik/SoundBase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/byte_order.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tools/tarvik/Cli.h"

namespace tarvik {

namespace {

// The container composes folder + identifier + ".prc" in 1024 bytes.
constexpr size_t kMaxFolder = 1015;

std::string hexCode(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", unsigned(code));
  return buf;
}

bool isControl(uint16_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

}  // namespace

BasePath parseBasePath(std::string_view arg) {
  const size_t slash = arg.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? arg : arg.substr(slash + 1);
  BasePath p;
  p.folder = slash == std::string_view::npos ? "./" : std::string(arg.substr(0, slash + 1));
  if (!name.ends_with(".prc"))
    throw UsageError("BASE must name a .prc file, not '" + std::string(arg) + "'");
  p.id = std::string(name.substr(0, name.size() - 4));
  if (p.id.empty() || p.id.size() > 4)
    throw UsageError("the base's identifier (the file name before \".prc\") must be 1 to 4 bytes, not '" + p.id +
                     "'");
  if (p.folder.size() > kMaxFolder)
    throw UsageError("the base's folder path is longer than " + std::to_string(kMaxFolder) + " bytes");
  for (size_t i = 0; i < p.id.size(); ++i) p.identifier |= uint32_t(uint8_t(p.id[i])) << (8 * i);
  return p;
}

std::string describeCode(int code) {
  const char *what = nullptr;
  switch (code) {
    case kTrvErrSpeexNoMemory:
    case kTrvErrNoMemory: what = "out of memory"; break;
    case kTrvErrNullArg: what = "a required argument is missing"; break;
    case kTrvErrCannotOpen: what = "the file cannot be opened"; break;
    case kTrvErrNoResource: what = "a resource the base needs is missing (not a sound base, or damaged)"; break;
    case kTrvErrNotOpenDb: what = "the database is not open"; break;
    case kTrvErrSoundNotOpen: what = "the base is not open"; break;
    case kTrvErrSoundWordRange: what = "no such word number in the base"; break;
    case kTrvErrSpeexDecoder: what = "the Speex decoder cannot be created"; break;
    case kTrvErrSpeexNullData: what = "the recording has no data"; break;
    case kTrvErrSpeexQuality: what = "the base's quality class is not 1 to 7"; break;
    case kTrvErrSpeexLength: what = "the recording is not a whole number of frames (damaged base)"; break;
    case kTrvErrSoundVersion: what = "the header's version is not 4 to 7 (not a sound base?)"; break;
    case kTrvErrSoundBadTree: what = "the word list's decoding tree is damaged"; break;
    case kTrvErrSoundWordTooLong: what = "the word list holds a word of more than 63 bytes (damaged base)"; break;
    case kTrvErrSoundBadStream: what = "the word list points past its page (damaged base)"; break;
    case kTrvErrSoundBadWave: what = "a recording points outside its resource (damaged base)"; break;
    case kTrvErrUnknownLanguage: what = "the base's language is unknown to the text converter"; break;
    default: break;
  }
  return std::string(what ? what : "failed") + " (code " + hexCode(code) + ")";
}

SoundBase::SoundBase(std::string_view arg, SoundCallback callback)
    : path_(parseBasePath(arg)), ctx_(std::make_unique<GlobalContext>()) {
  const std::string file = path_.file();
  struct stat st {};
  if (stat(file.c_str(), &st) != 0)
    throw Failure("cannot open base '" + file + "': " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Failure("cannot open base '" + file + "': it is a folder");
  std::memset(static_cast<void *>(ctx_.get()), 0, sizeof(GlobalContext));
  const int code = sSoundInit(ctx_.get(), path_.identifier, callback, path_.folder.c_str());
  if (code != 0) throw Failure("cannot open base '" + file + "': " + describeCode(code));
}

SoundBase::~SoundBase() { sSoundClose(ctx_.get()); }

uint32_t SoundBase::language() const {
  uint32_t code = 0;
  sSoundGetLangCode(ctx_.get(), &code);
  return code;
}

uint32_t SoundBase::header32(size_t offset) const { return trv::le32(ctx_->header + offset); }

uint16_t SoundBase::header16(size_t offset) const { return trv::le16(ctx_->header + offset); }

std::string SoundBase::wordText(const uint8_t *word, size_t size) const {
  std::vector<uint8_t> bytes(word, word + size);
  bytes.push_back(0);
  std::vector<uint16_t> units(bytes.size() + 1);
  if (StrASCII2UnicodeByLanguage(bytes.data(), units.data(), language()) != 0)
    return printableBytes(bytes.data(), bytes.size());
  return printableUtf8(units.data());
}

std::u16string SoundBase::lookupUnits(std::string_view utf8) const {
  // The converter counts in 16 bits; a word on the command line is short.
  if (utf8.size() > 4096) throw Failure("the word is longer than 4096 bytes");
  const std::string text(utf8);
  std::vector<uint16_t> units(text.size() + 1);
  if (StrUTF8_2_UTF16(units.data(), reinterpret_cast<const uint8_t *>(text.c_str())) == 0 ||
      text.find('\0') != std::string::npos)
    throw Failure("'" + printableBytes(reinterpret_cast<const uint8_t *>(text.data()), text.size()) +
                  "' is not UTF-8 text of characters up to U+FFFF");
  std::u16string out;
  for (size_t i = 0; i < units.size() && units[i] != 0 && out.size() < TRV_SOUND_WORD_SIZE - 1; ++i)
    out.push_back(char16_t(units[i]));
  return out;
}

int32_t SoundBase::find(std::string_view utf8) {
  const std::u16string units = lookupUnits(utf8);
  std::vector<uint16_t> text(units.begin(), units.end());
  text.push_back(0);
  int32_t number = -1;
  const int code = sSoundTestWordW(ctx_.get(), text.data(), &number);
  if (code != 0)
    throw Failure("cannot look up '" + std::string(utf8) + "' in '" + path_.file() + "': " + describeCode(code));
  return number;
}

std::string SoundBase::wordAt(int32_t n) {
  uint16_t units[TRV_SOUND_WORD_SIZE] = {};
  const int code = sSoundGetWordByIndexW(ctx_.get(), n, units);
  if (code != 0)
    throw Failure("cannot read word " + std::to_string(n) + " of '" + path_.file() + "': " + describeCode(code));
  return printableUtf8(units);
}

std::string printableUtf8(const uint16_t *units) {
  std::vector<uint16_t> shown;
  for (const uint16_t *u = units; *u != 0; ++u) shown.push_back(isControl(*u) ? uint16_t('?') : *u);
  shown.push_back(0);
  std::string out(size_t(3) * shown.size(), '\0');
  // Units are at most 63 a word or 130 a name here, so the 16-bit count holds.
  const uint16_t n = StrUTF16_2UTF8(reinterpret_cast<uint8_t *>(out.data()), shown.data());
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

std::string printableBytes(const uint8_t *bytes, size_t size) {
  std::vector<uint8_t> text(bytes, bytes + size);
  text.push_back(0);
  std::vector<uint16_t> units(text.size() + 1);
  if (StrUTF8_2_UTF16(units.data(), text.data()) == 0) {
    size_t i = 0;
    for (; text[i] != 0; ++i) units[i] = text[i];
    units[i] = 0;
  }
  return printableUtf8(units.data());
}

}  // namespace tarvik
