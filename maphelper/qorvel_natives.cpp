// Java natives of the map application, bound by their JNI names (no load hook).
#include <jni.h>

namespace {

// GetStringChars pinned or copied units, released on every return.
class HeldChars {
 public:
  HeldChars(JNIEnv *env, jstring text) : env_(env), text_(text), units_(env->GetStringChars(text, nullptr)) {}
  ~HeldChars() {
    if (units_) env_->ReleaseStringChars(text_, units_);
  }
  HeldChars(const HeldChars &) = delete;
  HeldChars &operator=(const HeldChars &) = delete;
  const jchar *get() const { return units_; }

 private:
  JNIEnv *env_;
  jstring text_;
  const jchar *units_;
};

// Stores the string of units [start, start + length) at element index. Each
// element's local reference is dropped once the array holds it, so a text
// of any number of fields needs only a few local references at a time.
bool storeField(JNIEnv *env, jobjectArray fields, jsize index, const jchar *start, jsize length) {
  jstring field = env->NewString(start, length);
  if (!field) return false;  // OutOfMemoryError pending
  env->SetObjectArrayElement(fields, index, field);
  env->DeleteLocalRef(field);
  return !env->ExceptionCheck();
}

}  // namespace

// Splits text at every separator unit (the low 16 bits of separator, which
// suits a Java char or int declaration) into one String per field; empty
// fields are empty strings. A null or empty text gives null, and so does a
// failure of the VM (its exception stays pending).
extern "C" JNIEXPORT jobjectArray JNICALL Java_org_qorvel_jni_Natives_SplitCsvString(JNIEnv *env, jclass,
                                                                                      jstring text, jint separator) {
  if (!text) return nullptr;
  const jsize n = env->GetStringLength(text);
  if (n <= 0) return nullptr;
  HeldChars chars(env, text);
  const jchar *units = chars.get();
  if (!units) return nullptr;

  const jchar sep = static_cast<jchar>(separator);
  jsize count = 1;
  for (jsize i = 0; i < n; ++i) count += units[i] == sep;

  jclass stringClass = env->FindClass("java/lang/String");
  if (!stringClass) return nullptr;
  jstring empty = env->NewStringUTF("");
  if (!empty) return nullptr;
  jobjectArray fields = env->NewObjectArray(count, stringClass, empty);
  env->DeleteLocalRef(empty);
  env->DeleteLocalRef(stringClass);
  if (!fields) return nullptr;

  jsize start = 0, index = 0;
  for (jsize i = 0; i < n; ++i) {
    if (units[i] != sep) continue;
    if (!storeField(env, fields, index++, units + start, i - start)) return nullptr;
    start = i + 1;
  }
  // A trailing separator leaves the last element its initial empty string.
  if (start < n && !storeField(env, fields, index, units + start, n - start)) return nullptr;
  return fields;
}

// Hands its first argument back unchanged; the second is ignored.
extern "C" JNIEXPORT jobject JNICALL Java_org_qorvel_jni_Natives_getVisibleRenderElements(JNIEnv *, jclass,
                                                                                          jobject first, jobject) {
  return first;
}
