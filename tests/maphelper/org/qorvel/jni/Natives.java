package org.qorvel.jni;

// The map application's native methods as the tests declare them. The split is
// declared twice, with a char and with an int separator, since the library
// takes the low 16 bits of either; both overloads bind to the one short name.
public final class Natives {
  static {
    System.loadLibrary("qorvel");
  }

  private Natives() {}

  public static native String[] SplitCsvString(String text, char separator);

  public static native String[] SplitCsvString(String text, int separator);

  public static native Object getVisibleRenderElements(Object first, Object second);
}
