package com.tarvik.sound.jni;

// A class of the right name that declares none of the native methods: the
// library's load hook must report the failed registration and not crash.
public class Native {
  @SuppressWarnings("unused")
  private long soundPtr;
}
