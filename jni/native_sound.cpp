// The Java face of the sound base reader: the load hook registers five natives
// on com/tarvik/sound/jni/Native, and each Java object owns one GlobalContext
// whose address lives in its long field soundPtr. Nothing here is global: the
// natives may run on any thread, one object on one thread at a time.
#include <jni.h>

#include <cstdio>

#include "jni/wav_collector.h"
#include "sound/SoundFormat.h"
#include "support/byte_order.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/sound.h"
#include "tarvik/support.h"

namespace trv {
namespace {

constexpr const char *kClassPath = "com/tarvik/sound/jni/Native";
constexpr const char *kPtrField = "soundPtr";
constexpr int kMaxWordUnits = 63;  // findWord looks up at most this many units

template <class T>
class LocalRef {  // drops a local reference on every return
 public:
  LocalRef(JNIEnv *env, T ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef &) = delete;
  LocalRef &operator=(const LocalRef &) = delete;
  T get() const { return ref_; }

 private:
  JNIEnv *env_;
  T ref_;
};

// A string's characters, released on every return: modified UTF-8 or UTF-16.
template <class Char, const Char *(JNIEnv::*Get)(jstring, jboolean *), void (JNIEnv::*Release)(jstring, const Char *)>
class HeldChars {
 public:
  HeldChars(JNIEnv *env, jstring s) : env_(env), s_(s), chars_((env->*Get)(s, nullptr)) {}
  ~HeldChars() {
    if (chars_) (env_->*Release)(s_, chars_);
  }
  HeldChars(const HeldChars &) = delete;
  HeldChars &operator=(const HeldChars &) = delete;
  const Char *get() const { return chars_; }

 private:
  JNIEnv *env_;
  jstring s_;
  const Char *chars_;
};
using UtfChars = HeldChars<char, &JNIEnv::GetStringUTFChars, &JNIEnv::ReleaseStringUTFChars>;
using StringChars = HeldChars<jchar, &JNIEnv::GetStringChars, &JNIEnv::ReleaseStringChars>;

class HeldBlock {  // a MemPtrNew block, freed on every return
 public:
  explicit HeldBlock(void *p) : p_(p) {}
  ~HeldBlock() { MemPtrFree(p_); }
  HeldBlock(const HeldBlock &) = delete;
  HeldBlock &operator=(const HeldBlock &) = delete;

 private:
  void *p_;
};

// The long field `name` of obj's class, or null when the class has none (the
// lookup's NoSuchFieldError is cleared: "no field" is an answer here).
jfieldID longField(JNIEnv *env, jobject obj, const char *name) {
  LocalRef<jclass> cls(env, env->GetObjectClass(obj));
  jfieldID id = cls.get() ? env->GetFieldID(cls.get(), name, "J") : nullptr;
  if (!id) env->ExceptionClear();
  return id;
}

}  // namespace

// The context whose address obj's field `name` holds; null when it holds 0 or
// the class has no such field.
template <class T>
T *getNativeRef(JNIEnv *env, jobject obj, const char *name) {
  jfieldID id = longField(env, obj, name);
  return id ? reinterpret_cast<T *>(static_cast<intptr_t>(env->GetLongField(obj, id))) : nullptr;
}

// Stores ptr's address in obj's field `name`. Returns 0, or -1 when the class
// has no such field.
template <class T>
int setNativeRef(JNIEnv *env, jobject obj, const char *name, T *ptr) {
  jfieldID id = longField(env, obj, name);
  if (!id) return -1;
  env->SetLongField(obj, id, static_cast<jlong>(reinterpret_cast<intptr_t>(ptr)));
  return 0;
}

// A new java.lang.Integer of value, or null.
jobject wrapInt(JNIEnv *env, jint value) {
  LocalRef<jclass> cls(env, env->FindClass("java/lang/Integer"));
  if (!cls.get()) return nullptr;
  jmethodID init = env->GetMethodID(cls.get(), "<init>", "(I)V");
  return init ? env->NewObject(cls.get(), init, value) : nullptr;
}

// A new java.lang.String of text's bytes, decoded in the VM's default
// character set; null for a null text or when the VM is out of memory.
jstring JNU_NewStringNative(JNIEnv *env, const char *text) {
  if (!text || env->EnsureLocalCapacity(2) < 0) return nullptr;
  const jsize length = jsize(StrLen(text));
  LocalRef<jbyteArray> bytes(env, env->NewByteArray(length));
  if (!bytes.get()) return nullptr;
  env->SetByteArrayRegion(bytes.get(), 0, length, reinterpret_cast<const jbyte *>(text));
  LocalRef<jclass> cls(env, env->FindClass("java/lang/String"));
  if (!cls.get()) return nullptr;
  jmethodID init = env->GetMethodID(cls.get(), "<init>", "([B)V");
  return init ? static_cast<jstring>(env->NewObject(cls.get(), init, bytes.get())) : nullptr;
}

namespace {

// The identifier whose bytes, lowest first, are the text's first four (bytes
// past its end count as 0).
uint32_t identifierOf(const char *text) {
  uint32_t id = 0;
  for (int i = 0; i < 4 && text[i]; ++i) id |= uint32_t(uint8_t(text[i])) << (8 * i);
  return id;
}

// fileName's bytes in the VM's default character set, terminated, in a
// MemPtrNew block; null when there is no name (an exception may be pending).
char *fileNameBytes(JNIEnv *env, jstring fileName) {
  if (!fileName || env->EnsureLocalCapacity(2) < 0) return nullptr;
  jmethodID getBytes;
  {
    LocalRef<jclass> cls(env, env->FindClass("java/lang/String"));
    if (!cls.get()) return nullptr;
    getBytes = env->GetMethodID(cls.get(), "getBytes", "()[B");
    if (!getBytes) return nullptr;
  }
  LocalRef<jbyteArray> bytes(env, static_cast<jbyteArray>(env->CallObjectMethod(fileName, getBytes)));
  if (jthrowable thrown = env->ExceptionOccurred()) {
    env->DeleteLocalRef(thrown);  // it stays pending for the Java caller
    return nullptr;
  }
  if (!bytes.get()) return nullptr;
  const jsize length = env->GetArrayLength(bytes.get());
  auto *name = static_cast<char *>(MemPtrNew(uint32_t(length) + 1));
  if (!name) {
    LocalRef<jclass> oom(env, env->FindClass("java/lang/OutOfMemoryError"));
    if (oom.get()) env->ThrowNew(oom.get(), nullptr);
    return nullptr;
  }
  env->GetByteArrayRegion(bytes.get(), 0, length, reinterpret_cast<jbyte *>(name));
  name[length] = '\0';
  return name;
}

using UnicodeNameGetter = int (*)(GlobalContext *, uint32_t, uint32_t *, uint16_t *);
using HeaderTextGetter = int (*)(GlobalContext *, const char **);

jobject unicodeName(JNIEnv *env, GlobalContext *ctx, UnicodeNameGetter getter, uint32_t language) {
  uint16_t text[TRV_SOUND_NAME_UNITS];
  if (getter(ctx, language, nullptr, text) != 0) return nullptr;
  text[TRV_SOUND_NAME_UNITS - 1] = 0;
  return env->NewString(text, jsize(StrWLen(text)));
}

jobject headerText(JNIEnv *env, GlobalContext *ctx, HeaderTextGetter getter) {
  const char *text = nullptr;
  return getter(ctx, &text) == 0 ? JNU_NewStringNative(env, text) : nullptr;
}

}  // namespace

// Java: int open(String folder, String identifier, String unused).
jint JNICALL openSound(JNIEnv *env, jobject obj, jstring path, jstring identifier, jstring /*third*/) {
  if (!path || !identifier) return kTrvErrJavaOpen;
  UtfChars folder(env, path), id(env, identifier);
  if (!folder.get() || !id.get()) return kTrvErrNoMemory;

  auto *ctx = getNativeRef<GlobalContext>(env, obj, kPtrField);
  if (ctx) {
    sSoundClose(ctx);  // the old base goes whatever it answers; its storage is reused
  } else {
    ctx = static_cast<GlobalContext *>(MemPtrNew(sizeof(GlobalContext)));
    if (!ctx) return kTrvErrNoMemory;
  }
  MemSet(ctx, sizeof(GlobalContext), 0);
  int code = sSoundInit(ctx, identifierOf(id.get()), CallBackSpeex, folder.get());
  if (code != 0) {
    setNativeRef<GlobalContext>(env, obj, kPtrField, nullptr);
    MemPtrFree(ctx);
    return code;
  }
  ctx->callbackData = nullptr;  // it held the folder, released below; writeWord brings its own
  if (setNativeRef(env, obj, kPtrField, ctx) != 0) {  // no field to keep it in
    sSoundClose(ctx);
    MemPtrFree(ctx);
    return kTrvErrJavaOpen;
  }
  return 0;
}

// Java: void close().
void JNICALL closeSound(JNIEnv *env, jobject obj) {
  if (auto *ctx = getNativeRef<GlobalContext>(env, obj, kPtrField)) {
    sSoundClose(ctx);
    MemPtrFree(ctx);
  }
  setNativeRef<GlobalContext>(env, obj, kPtrField, nullptr);
}

// Java: int findWord(String word). The first 63 units of word are looked up.
jint JNICALL testWord(JNIEnv *env, jobject obj, jstring word) {
  auto *ctx = getNativeRef<GlobalContext>(env, obj, kPtrField);
  if (!ctx || !word) return -1;
  StringChars chars(env, word);
  if (!chars.get()) return -1;
  jsize length = env->GetStringLength(word);
  if (length > kMaxWordUnits) length = kMaxWordUnits;
  uint16_t text[kMaxWordUnits + 1];
  for (jsize i = 0; i < length; ++i) text[i] = chars.get()[i];
  text[length] = 0;
  int32_t number = -1;
  return sSoundTestWordW(ctx, text, &number) == 0 ? number : -1;
}

// Java: int writeWord(int number, String fileName).
jint JNICALL getWord(JNIEnv *env, jobject obj, jint number, jstring fileName) {
  auto *ctx = getNativeRef<GlobalContext>(env, obj, kPtrField);
  char *name = fileNameBytes(env, fileName);
  HeldBlock nameBlock(name);
  if (!name || !ctx) return kTrvErrNullArg;

  FILE *file = std::fopen(name, "wb");
  if (!file) return kTrvErrSoundCreateFile;
  WavCollector collector{0, 0, nullptr, file};
  void *saved = ctx->callbackData;
  ctx->callbackData = &collector;
  int code = sSoundGetWordByNumber(ctx, number);
  ctx->callbackData = saved;
  releaseWavCollector(&collector);
  // The final flush can fail too (a full disk): that is no success either.
  if (std::fclose(file) != 0 && code == 0) code = kTrvErrSoundCreateFile;
  return code;
}

// Java: Object getSoundInfo(int language, int selector); null for every failure.
jobject JNICALL getSoundInfo(JNIEnv *env, jobject obj, jint language, jint selector) {
  auto *ctx = getNativeRef<GlobalContext>(env, obj, kPtrField);
  if (!ctx) return nullptr;
  // Java passes the first letter in the top byte, the engine in the lowest.
  const uint32_t java = uint32_t(language);
  const uint32_t lang = java >> 24 | (java >> 8 & 0xFF00) | (java << 8 & 0xFF0000) | java << 24;
  switch (selector) {
    case 0:
      return unicodeName(env, ctx, sSoundGetUnicodeMarketingName, lang);
    case 2:
    case 7:
    case 8:
      return unicodeName(env, ctx, sSoundGetUnicodeLanguageName, lang);
    case 9:
      return headerText(env, ctx, sSoundGetAuthor);
    case 10:
      return headerText(env, ctx, sSoundGetAuthorWeb);
    case 102:
      return headerText(env, ctx, sSoundGetSizeName);
    case 103:
      return headerText(env, ctx, sSoundGetQualityName);
    case 200: {
      int32_t count = 0;
      return sSoundGetNumberWords(ctx, &count) == 0 ? wrapInt(env, count) : nullptr;
    }
    case 201: {
      uint32_t code = 0;
      return sSoundGetLangCode(ctx, &code) == 0 ? wrapInt(env, jint(code)) : nullptr;
    }
    case 202:
      return ctx->isOpen ? wrapInt(env, jint(le32(ctx->header + sound::format::head::kAuxCode))) : nullptr;
    default:
      return nullptr;
  }
}

namespace {

JNINativeMethod kMethods[] = {
    {const_cast<char *>("open"), const_cast<char *>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"),
     reinterpret_cast<void *>(openSound)},
    {const_cast<char *>("close"), const_cast<char *>("()V"), reinterpret_cast<void *>(closeSound)},
    {const_cast<char *>("findWord"), const_cast<char *>("(Ljava/lang/String;)I"),
     reinterpret_cast<void *>(testWord)},
    {const_cast<char *>("writeWord"), const_cast<char *>("(ILjava/lang/String;)I"),
     reinterpret_cast<void *>(getWord)},
    {const_cast<char *>("getSoundInfo"), const_cast<char *>("(II)Ljava/lang/Object;"),
     reinterpret_cast<void *>(getSoundInfo)},
};

void registerNatives(JNIEnv *env) {
  LocalRef<jclass> cls(env, env->FindClass(kClassPath));
  if (!cls.get()) {
    std::fprintf(stderr, "Native registration unable to find class '%s'", kClassPath);
  } else if (env->RegisterNatives(cls.get(), kMethods, jint(sizeof kMethods / sizeof kMethods[0])) < 0) {
    std::fprintf(stderr, "RegisterNatives failed for '%s'", kClassPath);
  } else {
    return;
  }
  std::fputs("registerNatives failed", stderr);
}

}  // namespace
}  // namespace trv

// The only name the library exports for the VM. The registration's failures
// are reported and left pending for System.loadLibrary to throw.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void * /*reserved*/) {
  std::fputs("JNI_OnLoad", stdout);
  std::fflush(stdout);  // before the VM's own output, which is not buffered here
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_4) != JNI_OK) {
    std::fputs("GetEnv failed", stderr);
    return -1;
  }
  trv::registerNatives(env);
  return JNI_VERSION_1_4;
}
