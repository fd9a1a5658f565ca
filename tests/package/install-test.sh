#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as another project
# would: a client built with find_package(kolvatwmv), one built with
# pkg-config, both run on a file; then the prefix is moved and the installed
# command run again. The installed system profile file is replaced by one with
# a profile of its own name, so the runs show which file was found.
set -euo pipefail
src=$1 build=$2 media=$3
# Compiler flags of the clients: a sanitizer build's library needs its runtime
# in the programs that load it.
client_flags=${KOLVAT_CLIENT_FLAGS:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/kolvat-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install-test: $*" >&2; exit 1; }
unset KOLVAT_SYSTEM_PROFILES_DIR

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for f in include/kolvatwmv/kolvatwmv.h include/kolvatwmv/version.h lib/libkolvatwmv.so lib/pkgconfig/kolvatwmv.pc \
         lib/cmake/kolvatwmv/kolvatwmvConfig.cmake lib/cmake/kolvatwmv/kolvatwmvConfigVersion.cmake \
         share/kolvatwmv/WMSysPr9.prx bin/kolvat-wmv share/man/man1/kolvat-wmv.1; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# Only the public headers: nothing of the implementation's folders.
[ -z "$(find "$prefix/include" -mindepth 1 -not -path "$prefix/include/kolvatwmv*")" ] || fail "stray headers"
soname=$(objdump -p "$prefix/lib/libkolvatwmv.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libkolvatwmv.so.1 ] || fail "SONAME is '$soname'"
# Hidden symbols: the public functions and entry points, no internals.
symbols=$(nm -DC --defined-only "$prefix/lib/libkolvatwmv.so")
for s in DllRegisterServer DllGetClassObject 'kolvat::CreateWMVFile' 'kolvat::SafeArrayCreate' 'kolvat::LookupErrorCode'; do
  grep -q "$s" <<< "$symbols" || fail "not exported: $s"
done
if grep -E 'kolvat::(WMVFile|KolvatProfileManager|DibImage|XmlDocument|ReportError)|av_|pugi' <<< "$symbols"; then
  fail "internal symbols exported"
fi

# A system profile file of our own, so the output tells where it came from.
"$prefix/bin/kolvat-wmv" profile-build --out "$work/marked.prx" --name "Installed marker" > /dev/null
cp "$work/marked.prx" "$prefix/share/kolvatwmv/WMSysPr9.prx"

expect() {  # expect WHAT TEXT COMMAND...
  local what=$1 text=$2; shift 2
  local out
  out=$("$@") || fail "$what failed: $out"
  grep -qF -- "$text" <<< "$out" || fail "$what: expected '$text' in: $out"
  echo "$what: $out"
}

cmake -S "$src/tests/package/client" -B "$work/client-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$client_flags" > "$work/client.log"
cmake --build "$work/client-cmake" > "$work/client-build.log" || { cat "$work/client-build.log"; fail "find_package client"; }
expect "find_package client" "320x240 125 frames; profile 1: Installed marker" "$work/client-cmake/count_frames" "$media"

# The porting client: activation by ProgID, calls by name, reading, seeking,
# writing and a missing file, with nothing on standard error (FFmpeg quiet);
# under valgrind when the client is not built for a sanitizer.
runner=()
if [ -z "$client_flags" ] && command -v valgrind > /dev/null; then
  runner=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite)
fi
mkdir "$work/porting"
"${runner[@]}" "$work/client-cmake/porting_client" "$media" "$work/porting" > "$work/porting.out" 2> "$work/porting.err" \
  || { cat "$work/porting.out" "$work/porting.err"; fail "porting client failed"; }
[ ! -s "$work/porting.err" ] || { cat "$work/porting.err"; fail "porting client: output on standard error"; }
for line in "by name: 320x240, 125 frames, frame 25 after Seek(1000)" "read: 320x240, 125 frames" \
            "read back: " "missing: File format error. (0x80040304): No such file or directory"; do
  grep -qF -- "$line" "$work/porting.out" || { cat "$work/porting.out"; fail "porting client: no '$line'"; }
done
echo "porting client: $(tr '\n' ';' < "$work/porting.out")"

PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
c++ $client_flags -o "$work/count_frames_pc" "$src/tests/package/client/count_frames.cc" $(pkg-config --cflags --libs kolvatwmv) \
  -Wl,-rpath,"$(pkg-config --variable=libdir kolvatwmv)" || fail "pkg-config client"
expect "pkg-config client" "320x240 125 frames; profile 1: Installed marker" "$work/count_frames_pc" "$media"
# The README's C++ example, as written, against the installed tree.
awk '/^```cpp/ {on = 1; next} /^```/ {if (on) exit} on' "$src/README.md" > "$work/readme_example.cc"
grep -q 'kolvatwmv/kolvatwmv.h' "$work/readme_example.cc" || fail "no C++ example in the README"
c++ $client_flags -o "$work/readme_example" "$work/readme_example.cc" $(pkg-config --cflags --libs kolvatwmv) \
  -Wl,-rpath,"$(pkg-config --variable=libdir kolvatwmv)" || fail "the README's example does not compile"
cp "$media" "$work/movie.wmv"
(cd "$work" && expect "README example" "125 frames" ./readme_example)
expect "installed command" "Installed marker" "$prefix/bin/kolvat-wmv" profiles

mv "$prefix" "$work/moved"
expect "moved command" "Installed marker" "$work/moved/bin/kolvat-wmv" profiles
expect "moved command info" "320" "$work/moved/bin/kolvat-wmv" info "$media"
# The installed Python module (when built) finds the same file from its own folder.
if [ -d "$work/moved/lib/python3/dist-packages/kolvatwmv" ]; then
  expect "moved Python module" "Installed marker" env PYTHONPATH="$work/moved/lib/python3/dist-packages" \
    "${KOLVAT_PYTHON:-/usr/bin/python3}" -c \
    'import kolvatwmv; f = kolvatwmv.WMVFile(); f.SetWMVProfileNum(1); print(kolvatwmv.__file__, f.GetWMVProfileName())'
fi
# The environment variable still wins over the installed file.
KOLVAT_SYSTEM_PROFILES_DIR=$src/data expect "override" "Tiny video" "$work/moved/bin/kolvat-wmv" profiles
# The relocatable .pc file resolves from its new place.
[ "$(PKG_CONFIG_PATH=$work/moved/lib/pkgconfig pkg-config --variable=libdir kolvatwmv)" -ef "$work/moved/lib" ] \
  || fail "moved kolvatwmv.pc does not point into the moved prefix"
echo "install-test: ok"
