import java.lang.reflect.Method;

// Loads the sound library and prints what the load did, so a script can check
// the load hook's messages next to the outcome. Usage: LoadProbe [FOLDER]:
// with a folder of bases it also drives the natives, by reflection since each
// class folder brings its own com.tarvik.sound.jni.Native.
public final class LoadProbe {
  public static void main(String[] args) throws Exception {
    try {
      System.loadLibrary("tarvik-sound-jni");
      System.out.print("|loaded");
    } catch (Throwable t) {
      System.out.print("|" + t.getClass().getName());
    }
    if (args.length > 0) {
      Class<?> c = Class.forName("com.tarvik.sound.jni.Native");
      Object n = c.getConstructor().newInstance();
      Method open = c.getMethod("open", String.class, String.class, String.class);
      System.out.print("|open=" + open.invoke(n, args[0] + "/", "engl", null));
      System.out.print("|find=" + c.getMethod("findWord", String.class).invoke(n, "apple"));
      System.out.print("|write=" + c.getMethod("writeWord", int.class, String.class).invoke(n, 0, "/dev/null"));
      System.out.print("|info=" + c.getMethod("getSoundInfo", int.class, int.class).invoke(n, 0, 200));
      c.getMethod("close").invoke(n);
      System.out.print("|closed");
    }
    System.out.flush();
  }
}
