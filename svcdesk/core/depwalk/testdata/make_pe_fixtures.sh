#!/usr/bin/env bash
# Builds tiny real PE programs and libraries for the walker's tests with the mingw
# assembler, linker and dlltool: make_pe_fixtures.sh <as> <ld> <dlltool> <out folder>.
#   main.exe    imports libshared.dll, liba.dll and gone.dll (never built)
#   liba.dll    imports libshared.dll, gone.dll and libc1.dll
#   libc1.dll   imports libc2.dll, which imports libc1.dll (a cycle)
#   lonely.exe  imports nothing
set -euo pipefail
as=$1 ld=$2 dlltool=$3 out=$4
work="$out/work"
rm -rf "$out"
mkdir -p "$work"

# A module whose code calls each function named after it (imported) and exports its own.
module() {  # name exported-function imported-functions...
  local name=$1 export=$2
  shift 2
  {
    echo ".text"
    echo ".globl _$export"
    echo "_$export:"
    for f in "$@"; do echo "  call *__imp__$f"; done
    echo "  ret"
  } > "$work/$name.s"
  "$as" --32 -o "$work/$name.o" "$work/$name.s"
}

# The import library of a DLL, from its name and exported function.
implib() {  # dll function
  printf 'LIBRARY %s\nEXPORTS\n%s\n' "$1" "$2" > "$work/$1.def"
  "$dlltool" -d "$work/$1.def" -l "$work/$1.a"
}

for pair in libshared.dll:fshared liba.dll:fa libc1.dll:fc1 libc2.dll:fc2 gone.dll:fgone; do
  implib "${pair%%:*}" "${pair##*:}"
done

dll() {  # dll export def-name import-libraries...
  local dll=$1 export=$2
  shift 2
  printf 'LIBRARY %s\nEXPORTS\n%s\n' "$dll" "$export" > "$work/$dll.exports.def"
  "$ld" -m i386pe --dll -e "_$export" -o "$out/$dll" "$work/${dll%.dll}.o" "$work/$dll.exports.def" "$@"
}

module libshared fshared
module liba fa fshared fgone fc1
module libc1 fc1 fc2
module libc2 fc2 fc1
module main start fshared fa fgone
module lonely start

dll libshared.dll fshared
dll liba.dll fa "$work/libshared.dll.a" "$work/gone.dll.a" "$work/libc1.dll.a"
dll libc1.dll fc1 "$work/libc2.dll.a"
dll libc2.dll fc2 "$work/libc1.dll.a"
"$ld" -m i386pe -e _start -o "$out/main.exe" "$work/main.o" "$work/libshared.dll.a" "$work/liba.dll.a" "$work/gone.dll.a"
"$ld" -m i386pe -e _start -o "$out/lonely.exe" "$work/lonely.o"
rm -rf "$work"
