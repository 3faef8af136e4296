#!/bin/sh
# Writes the version script that exports from the optimised application library the symbols that
# the programs and modules linking it name, and hides the rest.
# Usage: release_exports.sh <nm> <output> <library objects list> <consumer objects list>
# (each list a file of object paths separated by ';', as CMake writes a list).
# A consumer's name is kept whether it is undefined there (a call, a vtable, a type's metaobject
# or typeinfo the consumer uses) or defined there as well (an inline function's static, a
# template's static member or a typeinfo of vague linkage that both sides instantiate: exported,
# the consumer's copy and the library's stay one object). Only names the library defines are
# written, so that the script stays the size of what is exported.
set -eu
nm="$1" out="$2" library="$3" consumers="$4"
tmp="$out.tmp.$$"
trap 'rm -f "$tmp" "$tmp.lib" "$tmp.use"' EXIT
list() { tr ';' '\n' < "$1" | sed '/^$/d'; }
# -P: "name type [value size]" a line; -g: external names only.
list "$library" | xargs "$nm" -P -g --defined-only | awk '{ print $1 }' | LC_ALL=C sort -u > "$tmp.lib"
list "$consumers" | xargs "$nm" -P -g | awk '{ print $1 }' | LC_ALL=C sort -u > "$tmp.use"
{
  echo "{"
  echo "  global:"
  LC_ALL=C comm -12 "$tmp.lib" "$tmp.use" | sed 's/.*/    "&";/'
  echo "  local: *;"
  echo "};"
} > "$tmp"
# Rewritten only when it changed, so that a consumer's edit that names nothing new relinks
# nothing but itself.
if cmp -s "$tmp" "$out"; then
  exit 0
fi
mv "$tmp" "$out"
