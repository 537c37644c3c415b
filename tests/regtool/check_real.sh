#!/usr/bin/env bash
# Usage: check_real.sh MIRDEK
# The shipped binary: statically linked (no interpreter, no needed libraries),
# and without a device node it says so and exits with 255.
set -uo pipefail
bin=$1
fail=0
if readelf -lW "$bin" | grep -q INTERP; then echo "has a program interpreter"; fail=1; fi
if readelf -dW "$bin" | grep -q NEEDED; then echo "needs shared libraries:"; readelf -dW "$bin" | grep NEEDED; fail=1; fi
if [ -e /dev/mirdek ]; then
  echo "/dev/mirdek exists here; the no-device run is skipped"
  [ $fail = 0 ] && exit 77
else
  # $TARVIK_RUN, when set, is the emulator of a cross build.
  out=$(${TARVIK_RUN:-} "$bin" -r 0x1000 4)
  rc=$?
  if [ "$out" != "Open device failed" ] || [ $rc != 255 ]; then
    echo "no device: got '$out' and status $rc, want 'Open device failed' and 255"; fail=1
  fi
fi
exit $fail
