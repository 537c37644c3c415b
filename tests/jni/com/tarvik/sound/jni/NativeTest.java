package com.tarvik.sound.jni;

import java.io.File;
import java.io.IOException;
import java.io.PrintWriter;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

// Drives the sound library in a real VM over the bases that jni_make_bases
// wrote. Usage: NativeTest open|find|write|info|stress FOLDER. Prints every
// failed case and exits with 1 when any failed. The write group leaves the WAV
// files it made in FOLDER/wav with a list (expect.txt) for the WAV checker.
public final class NativeTest {
  private static final int ERR_NULL_ARG = 0x103;
  private static final int ERR_JAVA_OPEN = 0x201;
  private static final int ERR_CANNOT_OPEN = 0x202;
  private static final int ERR_WORD_RANGE = 0x504;
  private static final int ERR_CANNOT_CREATE = 0x507;

  private static final List<String> failures = Collections.synchronizedList(new ArrayList<>());
  private static String folder;  // ends in "/"
  private static final Map<String, Base> bases = new HashMap<>();

  private static final class Base {
    int version, wordCount, sampleRate;
    final List<String> words = new ArrayList<>();
    final List<Integer> frames = new ArrayList<>();
  }

  private static void check(boolean ok, String what) {
    if (!ok) failures.add(what);
  }

  private static void expectEq(Object got, Object want, String what) {
    check(Objects.equals(got, want), what + ": got " + show(got) + ", want " + show(want));
  }

  private static String show(Object o) {
    if (o instanceof Integer) return o + " (0x" + Integer.toHexString((Integer) o) + ")";
    return o == null ? "null" : "'" + o + "' (" + o.getClass().getSimpleName() + ")";
  }

  // A language code as Java callers pass it: first letter in the top byte.
  private static int lang(String code) {
    return code.charAt(0) << 24 | code.charAt(1) << 16 | code.charAt(2) << 8 | code.charAt(3);
  }

  private static long soundPtr(Native n) {
    try {
      Field f = Native.class.getDeclaredField("soundPtr");
      f.setAccessible(true);
      return f.getLong(n);
    } catch (ReflectiveOperationException e) {
      throw new AssertionError(e);
    }
  }

  private static Native opened(String id) {
    Native n = new Native();
    expectEq(n.open(folder, id, null), 0, "open " + id);
    return n;
  }

  private static void readManifest() throws IOException {
    for (String line : Files.readAllLines(Path.of(folder, "manifest.txt"))) {
      String[] f = line.split(" ", 5);
      if (f[0].equals("base")) {
        Base b = new Base();
        b.version = Integer.parseInt(f[2]);
        b.wordCount = Integer.parseInt(f[3]);
        b.sampleRate = Integer.parseInt(f[4]);
        bases.put(f[1], b);
      } else {
        Base b = bases.get(f[1]);
        check(Integer.parseInt(f[2]) == b.words.size(), "manifest numbers words in order");
        b.frames.add(Integer.parseInt(f[3]));
        b.words.add(f[4]);
      }
    }
  }

  private static int number(String id, String word) {
    int n = bases.get(id).words.indexOf(word);
    if (n < 0) throw new AssertionError("no word '" + word + "' in " + id);
    return n;
  }

  private static String repeat(String s, int length) {
    StringBuilder b = new StringBuilder();
    while (b.length() < length) b.append(s);
    return b.substring(0, length);
  }

  // Opening, reopening, failed opens and closing, with the state they leave.
  private static void open() {
    Native n = new Native();
    expectEq(n.findWord("apple"), -1, "never opened: findWord");
    expectEq(n.writeWord(0, folder + "never.wav"), ERR_NULL_ARG, "never opened: writeWord");
    check(!new File(folder + "never.wav").exists(), "never opened: writeWord creates no file");
    expectEq(n.getSoundInfo(lang("engl"), 9), null, "never opened: getSoundInfo");
    n.close();
    expectEq(soundPtr(n), 0L, "never opened: close leaves no context");

    expectEq(n.open(folder, "engl", "ignored"), 0, "first open");
    check(soundPtr(n) != 0, "open keeps a context");
    expectEq(n.findWord("apple"), number("engl", "apple"), "first open: findWord");
    expectEq(n.open(folder, "engl", null), 0, "same base again");
    expectEq(n.findWord("banana"), number("engl", "banana"), "reopened: findWord");
    expectEq(n.open(folder, "tst7", null), 0, "another base on the same object");
    expectEq(n.findWord("haus"), number("tst7", "haus"), "other base: its word");
    expectEq(n.findWord("apple"), -1, "other base: the first base's word is gone");

    // Null arguments are refused before the open base is touched.
    expectEq(n.open(null, "engl", null), ERR_JAVA_OPEN, "null folder");
    expectEq(n.open(folder, null, null), ERR_JAVA_OPEN, "null identifier");
    expectEq(n.findWord("haus"), number("tst7", "haus"), "after refused opens: base still open");

    // A failed open drops the old base and leaves the object without one.
    expectEq(n.open(folder, "nope", null), ERR_CANNOT_OPEN, "missing base after a good one");
    expectEq(soundPtr(n), 0L, "failed open: no context");
    expectEq(n.findWord("haus"), -1, "failed open: findWord");
    expectEq(n.writeWord(0, folder + "failed.wav"), ERR_NULL_ARG, "failed open: writeWord");
    expectEq(n.getSoundInfo(lang("engl"), 200), null, "failed open: getSoundInfo");
    n.close();
    n.close();
    expectEq(soundPtr(n), 0L, "closed twice: no context");

    // The identifier is its first four bytes; a shorter one names another file.
    expectEq(n.open(folder, "englisch", null), 0, "identifier of eight letters");
    expectEq(n.findWord("apple"), number("engl", "apple"), "identifier cut to four letters");
    n.close();
    expectEq(n.open(folder, "eng", null), ERR_CANNOT_OPEN, "identifier of three letters");
    expectEq(n.open(folder.substring(0, folder.length() - 1), "engl", null), ERR_CANNOT_OPEN,
        "folder without its slash");
    n.close();
    expectEq(n.open(folder, "engl", null), 0, "open after close");
    n.close();
    n.close();
    expectEq(soundPtr(n), 0L, "open, close, close: no context");
  }

  // Lookups: the text is normalised, cut to 63 units, and never overflows.
  private static void find() {
    String long63 = bases.get("engl").words.stream().filter(w -> w.length() == 63).findFirst().get();
    String changed63 = long63.substring(0, 62) + (long63.charAt(62) == 'x' ? 'y' : 'x');
    Object[][] cases = {  // name, base, text, number (-1: not found)
      {"first word", "engl", "apple", 0},
      {"known word", "engl", "banana", number("engl", "banana")},
      {"last word", "engl", "kiwi", bases.get("engl").wordCount - 1},
      {"upper case", "engl", "CHERRY", number("engl", "cherry")},
      {"surrounding spaces and marks", "engl", "  fig?!", number("engl", "fig")},
      {"inner space", "engl", "Hello World!", number("engl", "hello world")},
      {"comma becomes a second space", "engl", "Hello, World!", -1},
      {"text after a parenthesis is dropped", "engl", "date (fruit)", number("engl", "date")},
      {"unknown word", "engl", "apricot", -1},
      {"before every word", "engl", "aaa", -1},
      {"after every word", "engl", "zzzz", -1},
      {"prefix of a word", "engl", "app", -1},
      {"empty text", "engl", "", -1},
      {"only marks", "engl", "?!?", -1},
      {"parenthesis first", "engl", "(apple)", -1},
      {"63 letters", "engl", long63, number("engl", long63)},
      {"80 letters, first 63 a word", "engl", long63 + "abcdefghijklmnopq", number("engl", long63)},
      {"80 letters, upper case", "engl", (long63 + "ABCDEFGHIJKLMNOPQ").toUpperCase(), number("engl", long63)},
      {"64 letters, the 63rd differs", "engl", changed63 + "a", -1},
      {"100000 letters", "engl", repeat("apple", 100000), -1},
      {"cut leaves a known word", "engl", "kiwi" + repeat(" ", 59) + "zzz", number("engl", "kiwi")},
      {"letters the language lacks", "engl", "\u0416\u0443\u043a", -1},
      {"lone surrogate", "engl", "\ud800", -1},
      {"embedded zero unit", "engl", "apple\u0000pie", number("engl", "apple")},
      {"version 7 base", "tst7", "Maus", number("tst7", "maus")},
      {"version 5 base", "old5", "short", number("old5", "short")},
      {"one syllable is a sequence too", "chin", "ni", bases.get("chin").wordCount},
      {"two syllables: the word count", "chin", "nihao", bases.get("chin").wordCount},
      {"no split", "chin", "nix", -1},
    };
    Map<String, Native> open = new HashMap<>();
    for (String id : bases.keySet()) open.put(id, opened(id));
    for (Object[] c : cases) {
      Native n = open.get((String) c[1]);
      expectEq(n.findWord((String) c[2]), c[3], "findWord " + c[0]);
    }
    expectEq(open.get("engl").findWord(null), -1, "findWord null");
    // Every word of every base is found at its number.
    for (Map.Entry<String, Base> e : bases.entrySet()) {
      if (e.getKey().equals("chin")) continue;  // a syllable pair may split there
      for (int i = 0; i < e.getValue().words.size(); ++i) {
        expectEq(open.get(e.getKey()).findWord(e.getValue().words.get(i)), i, e.getKey() + " word " + i);
      }
    }
    for (Native n : open.values()) n.close();
  }

  // WAV files of every word (checked by the WAV checker) and the failures.
  private static void write() throws IOException {
    File wav = new File(folder + "wav");
    wav.mkdirs();
    try (PrintWriter expect = new PrintWriter(new File(wav, "expect.txt"), StandardCharsets.UTF_8)) {
      for (Map.Entry<String, Base> e : bases.entrySet()) {
        Native n = opened(e.getKey());
        for (int i = 0; i < e.getValue().wordCount; ++i) {
          String name = e.getKey() + "." + i + ".wav";
          expectEq(n.writeWord(i, wav + "/" + name), 0, "writeWord " + name);
          expect.println(name + " " + e.getKey() + " " + i);
        }
        n.close();
      }
      Native n = opened("engl");
      int count = bases.get("engl").wordCount;
      // A longer recording then a shorter one into the same file: truncated.
      expectEq(n.writeWord(number("engl", "kiwi"), wav + "/rewrite.wav"), 0, "first write");
      expectEq(n.writeWord(number("engl", "cherry"), wav + "/rewrite.wav"), 0, "second write");
      expect.println("rewrite.wav engl " + number("engl", "cherry"));

      Object[][] failing = {  // name, number, file, code
        {"one beyond the word count", count + 1, "beyond.wav", ERR_WORD_RANGE},
        {"far beyond the word count", Integer.MAX_VALUE, "far.wav", ERR_WORD_RANGE},
        {"negative number", -1, "negative.wav", ERR_WORD_RANGE},
      };
      for (Object[] c : failing) {
        File f = new File(wav, (String) c[2]);
        expectEq(n.writeWord((Integer) c[1], f.getPath()), c[3], "writeWord " + c[0]);
        check(f.exists() && f.length() == 0, "writeWord " + c[0] + ": leaves an empty file");
      }
      check(n.writeWord(count, wav + "/at-count.wav") != 0, "writeWord at the word count fails");
      expectEq(n.writeWord(0, folder + "no/such/folder/x.wav"), ERR_CANNOT_CREATE, "folder missing");
      expectEq(n.writeWord(0, wav.getPath()), ERR_CANNOT_CREATE, "name of a folder");
      if (new File("/dev/full").exists()) {  // a write error, in the long write and in the final flush
        expectEq(n.writeWord(number("engl", "kiwi"), "/dev/full"), ERR_CANNOT_CREATE, "full device, long");
        expectEq(n.writeWord(number("engl", "cherry"), "/dev/full"), ERR_CANNOT_CREATE, "full device, short");
      }
      expectEq(n.writeWord(0, null), ERR_NULL_ARG, "null file name");
      // The failures left the context's callback as it was: writing still works.
      expectEq(n.writeWord(number("engl", "apple"), wav + "/after-failures.wav"), 0, "write after failures");
      expect.println("after-failures.wav engl " + number("engl", "apple"));
      n.close();
    }
  }

  // Every selector, for a base with and without "LANG" records.
  private static void info() {
    Native n = opened("engl");
    Object[][] cases = {  // name, language, selector, result
      {"marketing name, first LANG", "engl", 0, "Voices of Test (LANG)"},
      {"marketing name, second LANG", "germ", 0, "Stimmen zum Testen"},
      {"marketing name, no such LANG", "fren", 0, "Voices of Test"},
      {"language name 2", "germ", 2, "Deutsch"},
      {"language name 7", "engl", 7, "English (LANG)"},
      {"language name 8", "germ", 8, "Deutsch"},
      {"language name, no such LANG", "fren", 2, "English"},
      {"author, default charset", "engl", 9, "M\u00fcller Voices"},
      {"author web", "engl", 10, "www.example.org/voices"},
      {"size name", "engl", 102, "small"},
      {"quality name", "engl", 103, "clear"},
      {"word count", "engl", 200, bases.get("engl").wordCount},
      {"language code, e in the low byte", "engl", 201, 0x6c676e65},
      {"aux code", "engl", 202, 0x63787561},
      {"selector 1", "engl", 1, null},
      {"selector 5", "engl", 5, null},
      {"selector 101", "engl", 101, null},
      {"selector 104", "engl", 104, null},
      {"selector 203", "engl", 203, null},
      {"selector -1", "engl", -1, null},
    };
    for (Object[] c : cases) {
      expectEq(n.getSoundInfo(lang((String) c[1]), (Integer) c[2]), c[3], "getSoundInfo " + c[0]);
    }
    n.close();

    Native p = opened("tst7");
    expectEq(p.getSoundInfo(lang("germ"), 0), "Packed", "no LANG: marketing name from the header");
    expectEq(p.getSoundInfo(lang("germ"), 2), "", "no LANG, no language name: empty");
    expectEq(p.getSoundInfo(0, 9), "", "empty author");
    expectEq(p.getSoundInfo(0, 200), bases.get("tst7").wordCount, "version 7 word count");
    expectEq(p.getSoundInfo(0, 201), 0x6d726567, "version 7 language code");
    expectEq(p.getSoundInfo(0, 202), 0, "no aux code");
    p.close();
    Native q = opened("old5");
    expectEq(q.getSoundInfo(0, 200), bases.get("old5").wordCount, "version 5 word count");
    q.close();
  }

  private static int openDescriptors() {
    String[] fds = new File("/proc/self/fd").list();
    return fds == null ? -1 : fds.length;
  }

  // One object per thread at a time, opened, used and closed many times over;
  // the WAV bytes must equal those written on one thread, and no descriptor
  // may be left open.
  private static void stress() throws Exception {
    final String[] ids = {"engl", "tst7", "old5"};
    final File dir = new File(folder + "stress");
    dir.mkdirs();
    final Map<String, byte[]> wanted = new HashMap<>();
    for (String id : ids) {
      Native n = opened(id);
      String word = bases.get(id).words.get(1);
      File f = new File(dir, "main-" + id + ".wav");
      expectEq(n.writeWord(1, f.getPath()), 0, "stress reference " + id);
      wanted.put(id, Files.readAllBytes(f.toPath()));
      check(n.findWord(word) == 1, "stress reference lookup " + id);
      n.close();
    }

    final int threads = 8, rounds = 40;
    Runnable[] work = new Runnable[threads];
    for (int t = 0; t < threads; ++t) {
      final int me = t;
      work[t] = () -> {
        File f = new File(dir, "t" + me + ".wav");
        for (int r = 0; r < rounds; ++r) {
          String id = ids[(me + r) % ids.length];
          Base b = bases.get(id);
          Native n = new Native();
          int code = n.open(folder, id, null);
          if (code != 0) {
            check(false, "thread " + me + " open " + id + ": " + code);
            continue;
          }
          check(n.findWord(b.words.get(1)) == 1, "thread " + me + " findWord " + id);
          check(n.findWord("nothing like it") == -1, "thread " + me + " unknown word " + id);
          check(Objects.equals(n.getSoundInfo(0, 200), b.wordCount), "thread " + me + " word count " + id);
          check(n.writeWord(b.wordCount + 1, f.getPath()) == ERR_WORD_RANGE, "thread " + me + " beyond " + id);
          check(n.writeWord(1, f.getPath()) == 0, "thread " + me + " writeWord " + id);
          try {
            check(Arrays.equals(Files.readAllBytes(f.toPath()), wanted.get(id)), "thread " + me + " bytes " + id);
          } catch (IOException e) {
            check(false, "thread " + me + " read: " + e);
          }
          if (r % 4 == 0) check(n.open(folder, ids[r % ids.length], null) == 0, "thread " + me + " reopen");
          n.close();
          n.close();
        }
      };
    }
    runThreads(work);  // warms up every path the count below must not see opening
    int before = openDescriptors();
    runThreads(work);
    // Many bases open at once on one thread, then all closed.
    List<Native> many = new ArrayList<>();
    for (int i = 0; i < 200; ++i) many.add(opened(ids[i % ids.length]));
    for (int i = 0; i < many.size(); ++i) {
      check(many.get(i).findWord(bases.get(ids[i % ids.length]).words.get(0)) == 0, "held open " + i);
    }
    check(openDescriptors() >= before + 200, "every open base holds its descriptor");
    for (Native n : many) n.close();
    int after = openDescriptors();
    expectEq(after, before, "open descriptors after the stress");
  }

  private static void runThreads(Runnable[] work) throws InterruptedException {
    Thread[] all = new Thread[work.length];
    for (int i = 0; i < work.length; ++i) {
      all[i] = new Thread(work[i], "stress-" + i);
      all[i].start();
    }
    for (Thread t : all) t.join();
  }

  public static void main(String[] args) throws Exception {
    String group = args.length > 0 ? args[0] : "";
    folder = args.length > 1 ? args[1] + "/" : "";
    System.loadLibrary("tarvik-sound-jni");
    readManifest();
    switch (group) {
      case "open": open(); break;
      case "find": find(); break;
      case "write": write(); break;
      case "info": info(); break;
      case "stress": stress(); break;
      default: failures.add("unknown group '" + group + "'");
    }
    for (String f : failures) System.out.println("FAILED " + f);
    if (!failures.isEmpty()) System.exit(1);
    System.out.println(group + ": all cases passed");
  }
}
