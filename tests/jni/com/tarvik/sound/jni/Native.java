package com.tarvik.sound.jni;

// The application's view of one sound base: the five native methods and the
// field that holds the native context. The library is loaded by the caller
// (System.loadLibrary("tarvik-sound-jni")) before the first object is used.
// An object that is dropped without close() keeps its base open.
public class Native {
  private long soundPtr;  // the native context, 0 when there is none

  // Opens folder + identifier + ".prc" (folder ends in "/"); unused is ignored.
  // Returns 0 or the engine's code; a failed open leaves no base.
  public native int open(String folder, String identifier, String unused);

  // Closes the base; an object without one is left as it is.
  public native void close();

  // The number of the word, or -1 (also for every failure).
  public native int findWord(String word);

  // Writes word number's recording to fileName as a WAV file. Returns 0 or a code.
  public native int writeWord(int number, String fileName);

  // A String or Integer describing the base, or null. language is a
  // four-letter code with its first letter in the most significant byte.
  public native Object getSoundInfo(int language, int selector);
}
