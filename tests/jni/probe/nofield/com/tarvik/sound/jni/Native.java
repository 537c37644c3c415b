package com.tarvik.sound.jni;

// The natives without the soundPtr field: the library has nowhere to keep a
// context, so open must fail and release what it made, and nothing may crash.
public class Native {
  public native int open(String folder, String identifier, String unused);

  public native void close();

  public native int findWord(String word);

  public native int writeWord(int number, String fileName);

  public native Object getSoundInfo(int language, int selector);
}
