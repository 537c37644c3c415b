package org.qorvel.jni;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

// Drives libqorvel in a real VM. Usage: NativesTest split|passthrough|million.
// Prints every failed case and exits with 1 when any failed.
public final class NativesTest {
  private static final List<String> failures = new ArrayList<>();

  private static void check(boolean ok, String what) {
    if (!ok) failures.add(what);
  }

  private static void expectSplit(String name, String[] got, String... want) {
    check(got != null && Arrays.equals(got, want),
        name + ": got " + (got == null ? "null" : Arrays.toString(got)) + ", want " + Arrays.toString(want));
  }

  private static void split() {
    // name, text, separator, fields (null: the result must be null)
    Object[][] cases = {
      {"inner empty field", "a,b,,c", ',', new String[] {"a", "b", "", "c"}},
      {"trailing separator", "a,b,", ',', new String[] {"a", "b", ""}},
      {"leading separator", ",a", ',', new String[] {"", "a"}},
      {"no separator", "whole text", ',', new String[] {"whole text"}},
      {"only separators", ",,", ',', new String[] {"", "", ""}},
      {"single separator", ",", ',', new String[] {"", ""}},
      {"empty text", "", ',', null},
      {"null text", null, ',', null},
      {"separator above 0x7F", "\u00e9a\u00e9\u0416\u00e9", '\u00e9', new String[] {"", "a", "\u0416", ""}},
      {"separator above 0x7FFF", "x\uffffy\ufffez", '\uffff', new String[] {"x", "y\ufffez"}},
      {"lone surrogate separator", "a\ud800b", '\ud800', new String[] {"a", "b"}},
      {"separator is not narrowed", "\u012c,a", ',', new String[] {"\u012c", "a"}},
    };
    for (Object[] c : cases) {
      String name = (String) c[0];
      String[] got = Natives.SplitCsvString((String) c[1], (Character) c[2]);
      if (c[3] == null) {
        check(got == null, name + ": want null, got " + Arrays.toString(got));
      } else {
        expectSplit(name, got, (String[]) c[3]);
      }
    }
    // An int separator counts by its low 16 bits only.
    expectSplit("int separator, low 16 bits", Natives.SplitCsvString("a,b", 0x1002c), "a", "b");
    expectSplit("int separator above 0xFFFF", Natives.SplitCsvString("a\u0416b", 0x70416), "a", "b");
    // More fields than the VM's local-reference capacity: under -Xcheck:jni a
    // native that keeps every element's reference draws a warning.
    String[] many = Natives.SplitCsvString(",".repeat(999), ',');
    check(many != null && many.length == 1000 && many[999].isEmpty(), "1000 empty fields");
  }

  private static void passthrough() {
    Object first = new Object();
    check(Natives.getVisibleRenderElements(first, "ignored") == first, "first argument comes back");
    check(Natives.getVisibleRenderElements(null, first) == null, "null first argument comes back null");
  }

  private static void million() {
    final int fields = 1_000_000;
    StringBuilder text = new StringBuilder(fields * 7);
    for (int i = 0; i < fields; ++i) {
      if (i > 0) text.append(';');
      text.append(i);
    }
    String[] got = Natives.SplitCsvString(text.toString(), ';');
    check(got != null && got.length == fields, "million: length " + (got == null ? "null" : got.length));
    if (got == null) return;
    for (int i = 0; i < got.length; ++i) {
      if (!String.valueOf(i).equals(got[i])) {
        check(false, "million: element " + i + " is " + got[i]);
        return;
      }
    }
  }

  public static void main(String[] args) {
    String group = args.length > 0 ? args[0] : "";
    switch (group) {
      case "split": split(); break;
      case "passthrough": passthrough(); break;
      case "million": million(); break;
      default: failures.add("unknown group '" + group + "'");
    }
    for (String f : failures) System.out.println("FAILED " + f);
    if (!failures.isEmpty()) System.exit(1);
    System.out.println(group + ": all cases passed");
  }
}
