#!/usr/bin/env bash
# Usage: check_exports.sh LIBRARY EXPECTED-LIST
# Fails unless the library's dynamic symbol table defines exactly the names of
# the list (one a line), and nothing mangled.
set -euo pipefail
lib=$1 expected=$2
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u)
want=$(grep -v '^$' "$expected" | sort -u)
if [ "$actual" != "$want" ]; then
  echo "exported names differ from the list (< library, > list):"
  diff <(echo "$actual") <(echo "$want") || true
  exit 1
fi
if grep -q '^_Z' <<<"$actual"; then echo "mangled names exported"; exit 1; fi
echo "$(wc -l <<<"$actual") names exported, as listed"
