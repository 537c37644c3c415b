/*
 * Opens a sound base through the C engine, looks words up in it and turns its codes and texts into
 * exceptions and printable UTF-8. Opening goes from parseBasePath over checkDirectory to
 * sSoundInit, so a file with a broken resource directory is refused before the engine reads it. A
 * lookup passes through lookupUnits, which chooses between Chinese syllables and plain text, and
 * then asks the engine for the word number. The path parser, the directory check, the code texts
 * and the printable conversions also serve the Dictionary class.
 */
#include "tools/tarvik/SoundBase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/byte_order.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tools/pinyin/ChineseSound.h"
#include "tools/tarvik/Cli.h"
#include "tools/tarvik/DictHost.h"

namespace tarvik {

namespace {

// The container composes folder + identifier + ".prc" in 1024 bytes.
constexpr size_t kMaxFolder = 1015;

std::string hexCode(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", unsigned(code));
  return buf;
}

// Covers the controls below space, DEL and the range 0x80 to 0x9F. Texts read from a file could
// otherwise send escape sequences to the terminal. Tab and line feed count as controls as well.
bool isControl(uint16_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

}  // namespace

// "voices/AbC.prc" gives the folder "voices/", the id "AbC" and the identifier 0x436241; plain
// "AbC.prc" gives the folder "./". The folder keeps its slash because the parts are later joined
// without adding one.
BasePath parseBasePath(std::string_view arg) {
  const size_t slash = arg.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? arg : arg.substr(slash + 1);
  BasePath p;
  p.folder = slash == std::string_view::npos ? "./" : std::string(arg.substr(0, slash + 1));
  if (!name.ends_with(".prc"))
    throw UsageError("BASE must name a .prc file, not '" + std::string(arg) + "'");
  p.id = std::string(name.substr(0, name.size() - 4));
  // Counts bytes, not characters, since the identifier has to fit in 32 bits: a letter that takes
  // two bytes in UTF-8 uses up two of the four.
  if (p.id.empty() || p.id.size() > 4)
    throw UsageError("the base's identifier (the file name before \".prc\") must be 1 to 4 bytes, not '" + p.id +
                     "'");
  // 1015 bytes of folder, 4 of identifier, 4 of ".prc" and the closing zero make exactly 1024.
  if (p.folder.size() > kMaxFolder)
    throw UsageError("the base's folder path is longer than " + std::to_string(kMaxFolder) + " bytes");
  // The first byte goes lowest and absent bytes stay zero. Without the cast to uint8_t, a byte
  // from 0x80 up could be negative and its sign bits would overwrite the higher bytes.
  for (size_t i = 0; i < p.id.size(); ++i) p.identifier |= uint32_t(uint8_t(p.id[i])) << (8 * i);
  return p;
}

// A code without a text reads "failed (code 0x...)". describeDictCode relies on this for the codes
// it does not list.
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

// Decides between kStatusDamaged and a plain Failure in throwCode. A word number out of range
// counts as damage here, whereas isDictDamageCode leaves its range code out.
bool isDamageCode(int code) {
  switch (code) {
    case kTrvErrNoResource:
    case kTrvErrSpeexNullData:
    case kTrvErrSpeexQuality:
    case kTrvErrSpeexLength:
    case kTrvErrSoundVersion:
    case kTrvErrSoundBadTree:
    case kTrvErrSoundWordTooLong:
    case kTrvErrSoundBadStream:
    case kTrvErrSoundBadWave:
    case kTrvErrSoundWordRange: return true;
    default: return false;
  }
}

void throwCode(const std::string &what, int code) {
  const std::string text = what + ": " + describeCode(code);
  if (isDamageCode(code)) throw StatusFailure(kStatusDamaged, text);
  throw Failure(text);
}

// Reads only the header and the directory, never the resources. An entry stores a start but no
// length, so the length is the distance to the next start, or to the end of the file for the last
// one. Starts must not decrease, must lie between the end of the directory and the end of the
// file, and may be at most 65535 bytes apart.
void checkDirectory(const std::string &file, std::string_view noun) {
  const std::string cannotOpen = "cannot open " + std::string(noun) + " '" + file + "'";
  const std::string cannotRead = "cannot read " + std::string(noun) + " '" + file + "'";
  // The container reads what lies past the end as zeros, so a base cut short
  // opens and speaks silence; only the directory shows the cut.
  constexpr size_t kCountAt = 76, kDirectoryAt = 78, kEntrySize = 10, kMaxLength = 65535;
  FILE *f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) throw Failure(cannotOpen + ": " + std::strerror(errno));
  // Nearly every step below can throw; the closer shuts the file on each of those ways out.
  std::unique_ptr<FILE, int (*)(FILE *)> closer(f, &std::fclose);
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) throw Failure(cannotRead + ": " + std::strerror(errno));
  const uint64_t size = uint64_t(st.st_size);
  // Does not return: it throws with the damage status, while failures of the system calls throw a
  // plain Failure. The checks below rely on that and go on without a return.
  const auto damaged = [&](const std::string &why) {
    throw StatusFailure(kStatusDamaged, cannotOpen + ": it is damaged: " + why);
  };
  // Comes before the read, so that a file too short for its header is reported as damaged and not
  // as a read error.
  if (size < kDirectoryAt) damaged("it is " + std::to_string(size) + " bytes, shorter than its header");
  std::vector<uint8_t> head(kDirectoryAt);
  if (std::fread(head.data(), 1, head.size(), f) != head.size())
    throw Failure(cannotRead + ": " + std::strerror(errno));
  // The count is stored high byte first: 01 02 means 258 resources.
  const size_t count = size_t(head[kCountAt]) << 8 | head[kCountAt + 1];
  // With three resources the directory ends at 78 + 3 * 10 = 108, the lowest byte at which a
  // resource may start. Testing this against the file size first keeps the read below inside the
  // file.
  const uint64_t end = kDirectoryAt + kEntrySize * uint64_t(count);
  if (end > size)
    damaged("its directory of " + std::to_string(count) + " resources runs past the end of the file (" +
            std::to_string(size) + " bytes)");
  std::vector<uint8_t> dir(kEntrySize * count);
  if (!dir.empty() && std::fread(dir.data(), 1, dir.size(), f) != dir.size())
    throw Failure(cannotRead + ": " + std::strerror(errno));
  const auto name = [&](size_t i) {
    const uint8_t *e = dir.data() + kEntrySize * i;
    return "resource " + std::to_string(i) + " (" + printableBytes(e, 4) + " " +
           std::to_string(uint32_t(e[4]) << 8 | e[5]) + ")";
  };
  // Widened to 64 bits so that it compares with the file size without a change of type.
  const auto offset = [&](size_t i) { return uint64_t(trv::be32(dir.data() + kEntrySize * i + 6)); };
  for (size_t i = 0; i < count; ++i) {
    // With starts at 108 and 500 in a file of 900 bytes, resource 0 has 392 bytes and resource 1
    // has 400.
    const uint64_t at = offset(i), next = i + 1 < count ? offset(i + 1) : size;
    if (at < end || at > size)
      damaged(name(i) + " starts at byte " + std::to_string(at) + ", outside the file's " + std::to_string(size) +
              " bytes (cut short?)");
    // Must precede the subtraction below, which is unsigned and would wrap. For the last resource
    // next is the file size, which at cannot exceed by now, so name(i + 1) is not asked for an
    // entry that does not exist.
    if (next < at) damaged(name(i + 1) + " starts before " + name(i));
    // When next lies past the end of the file, the fault is in the following entry; the second
    // condition leaves it to the next round, which names that entry.
    if (next - at > kMaxLength && next <= size)
      damaged(name(i) + " is " + std::to_string(next - at) + " bytes, more than a resource can hold");
  }
}

// stat runs first because a folder can be opened for reading on some systems and would then fail
// later with a less helpful message. It also supplies device_ and inode_, which identify the file
// however its path is spelt.
SoundBase::SoundBase(std::string_view arg, SoundCallback callback)
    : path_(parseBasePath(arg)), ctx_(std::make_unique<GlobalContext>()) {
  const std::string file = path_.file();
  struct stat st {};
  if (stat(file.c_str(), &st) != 0)
    throw Failure("cannot open base '" + file + "': " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Failure("cannot open base '" + file + "': it is a folder");
  device_ = st.st_dev;
  inode_ = st.st_ino;
  checkDirectory(file);
  std::memset(static_cast<void *>(ctx_.get()), 0, sizeof(GlobalContext));
  const int code = sSoundInit(ctx_.get(), path_.identifier, callback, path_.folder.c_str());
  if (code != 0) throwCode("cannot open base '" + file + "'", code);
}

SoundBase::~SoundBase() { sSoundClose(ctx_.get()); }

// The engine's return code is not looked at; the language is 0 when the call sets nothing.
uint32_t SoundBase::language() const {
  uint32_t code = 0;
  sSoundGetLangCode(ctx_.get(), &code);
  return code;
}

// Header fields are little-endian, unlike the big-endian directory that checkDirectory reads. The
// offset is not checked, so the caller must keep all four bytes inside the header.
uint32_t SoundBase::header32(size_t offset) const { return trv::le32(ctx_->header + offset); }

uint16_t SoundBase::header16(size_t offset) const { return trv::le16(ctx_->header + offset); }

// The word comes with a size and no closing zero, so it is copied and given one for the converter.
// If the base's language cannot be converted, printableBytes shows the bytes instead.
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
  // Syllables are tried first, even without readings_. If that fails, a byte of 0xE3 or more,
  // which starts characters from U+3000 up, ends the lookup with an error; accented Latin letters
  // start lower and fall through to the plain conversion.
  if (chinese()) {
    std::u16string syllables;
    std::string why;
    if (trvtools::pinyin::chineseSoundText(readings_, utf8, syllables, why)) return syllables;
    // Characters have no syllables of their own; Latin text is looked up as it stands.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) >= 0xE3; }))
      throw Failure(readings_ ? why
                              : "'" + std::string(utf8) + "' is written in characters: its reading needs a "
                                "dictionary (--dict DICT)");
  }
  const std::string text(utf8);
  std::vector<uint16_t> units(text.size() + 1);
  // The converter returns 0 on failure and stops at a zero byte, so a zero inside the word is
  // refused separately; otherwise only the part before it would be looked up.
  if (StrUTF8_2_UTF16(units.data(), reinterpret_cast<const uint8_t *>(text.c_str())) == 0 ||
      text.find('\0') != std::string::npos)
    throw Failure("'" + printableBytes(reinterpret_cast<const uint8_t *>(text.data()), text.size()) +
                  "' is not UTF-8 text of characters up to U+FFFF");
  std::u16string out;
  // Longer text is cut, not refused, so that with its closing zero it fits in TRV_SOUND_WORD_SIZE
  // units.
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
    throwCode("cannot look up '" + std::string(utf8) + "' in '" + path_.file() + "'", code);
  return number;
}

std::string SoundBase::wordAt(int32_t n) {
  uint16_t units[TRV_SOUND_WORD_SIZE] = {};
  const int code = sSoundGetWordByIndexW(ctx_.get(), n, units);
  if (code != 0)
    throwCode("cannot read word " + std::to_string(n) + " of '" + path_.file() + "'", code);
  return printableUtf8(units);
}

// The order matters: the catalogue is filled and finished before the session is made on it. dict_
// holds a bare pointer to the session, so session_ must live as long as dict_ is used. Scope 0 is
// the one file added.
ReadingsDictionary::ReadingsDictionary(const std::string &file) {
  check(catalogue_.addFile(file));
  check(catalogue_.finish());
  session_ = std::make_unique<query::Session>(catalogue_);
  dict_ = {session_.get(), query::Scope::dictionary(0)};
}

std::string printableUtf8(const uint16_t *units) {
  std::vector<uint16_t> shown;
  for (const uint16_t *u = units; *u != 0; ++u) shown.push_back(isControl(*u) ? uint16_t('?') : *u);
  shown.push_back(0);
  // A unit takes at most three bytes in UTF-8, and a surrogate pair needs four for its two units,
  // so three per unit is enough.
  std::string out(size_t(3) * shown.size(), '\0');
  // Units are at most 63 a word or 130 a name here, so the 16-bit count holds.
  const uint16_t n = StrUTF16_2UTF8(reinterpret_cast<uint8_t *>(out.data()), shown.data());
  // The count includes the closing zero: for U+00E9 it is 3 and the string keeps 2 bytes.
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

std::string printableBytes(const uint8_t *bytes, size_t size) {
  std::vector<uint8_t> text(bytes, bytes + size);
  text.push_back(0);
  std::vector<uint16_t> units(text.size() + 1);
  // Bytes that are not UTF-8 are taken one by one as the characters of the same number, so 41 E9
  // shows as "Aé". Text ends at the first zero byte, and controls become "?" in printableUtf8.
  if (StrUTF8_2_UTF16(units.data(), text.data()) == 0) {
    size_t i = 0;
    for (; text[i] != 0; ++i) units[i] = text[i];
    units[i] = 0;
  }
  return printableUtf8(units.data());
}

}  // namespace tarvik
