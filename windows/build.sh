#!/usr/bin/env bash
# Cross-builds zab.exe and the unit-test programs for 64-bit Windows on this Debian machine:
# installs MinGW-w64 and Wine, builds zlib, curl (Schannel), RE2, ICU and GoogleTest as static
# libraries from Debian's source packages pinned in windows/pins.txt (the upstream tarballs with
# Debian's patches), hardened like the program, into a cache outside the checkout, then configures
# and builds
# the project in BUILD_DIR (default build-windows). Then: ctest --test-dir BUILD_DIR runs the
# tests under Wine.
#   bash windows/build.sh [BUILD_DIR [extra cmake arguments]]
# ZAB_DEPS_JOBS and ZAB_BUILD_JOBS set how many jobs build the libraries and the project (default
# 1 each; windows/test.sh and release/release_windows.sh take every core).
# The libraries go to ${XDG_CACHE_HOME:-$HOME/.cache}/zab-windows-deps/<key>, the key taken from
# the pins, the recipe below and the toolchain, so a later run reuses them.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/build-windows}")
[ $# -gt 0 ] && shift
toolchain="$source_dir/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32
# One generator for the libraries and the program, whatever the caller's environment prefers:
# another one orders the link's inputs otherwise, and so gives another zab.exe.
export CMAKE_GENERATOR="Unix Makefiles"
unset CMAKE_GENERATOR_PLATFORM CMAKE_GENERATOR_TOOLSET

bash "$source_dir/scripts/install_deps.sh" \
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 \
  unicode-data perl python3-six python3-apt python3-debian xz-utils curl patch icoutils \
  librsvg2-bin gpg gpgv

# The sources, as windows/pins.txt pins them (windows/sources.sh reads and fetches them).
source "$source_dir/windows/sources.sh"
# zlib first: curl links the one built here.
libraries=(zlib curl re2 googletest icu)
read_pins "$source_dir/windows/pins.txt"

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/zab-windows-deps"
downloads="$cache_root/downloads"
mkdir -p "$downloads"
for package in "${libraries[@]}"; do
  note_newer_revision "$package"
  fetch_source "$package"
done
note_newer_releases

# One job unless ZAB_DEPS_JOBS says more: the machine is usually shared with other work. The
# number of jobs changes nothing in what is built.
jobs=${ZAB_DEPS_JOBS:-1}

# The libraries are built in a temporary folder whose name must not reach zab.exe through
# __FILE__, and without the compiler's ident string, as the program's own objects are: the same
# sources then give the same bytes on every machine.
reproducible_flags() {
  echo "-ffile-prefix-map=$work/= -fno-ident"
}

# What the program's own objects are compiled with against attacks (cmake/hardening.cmake), for
# the libraries' code that goes into the same image: canaries in every function with an array or
# an address taken. _FORTIFY_SOURCE is not among them: the program's Windows objects go without
# it too.
hardening_flags() {
  echo "-fstack-protector-strong"
}

library_flags() {
  echo "$(hardening_flags) $(reproducible_flags)"
}

cmake_dependency() {
  local name=$1
  shift
  cmake -S "$work/$name" -B "$work/$name-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$partial" -DCMAKE_PREFIX_PATH="$partial" \
    -DCMAKE_C_FLAGS="$(library_flags)" -DCMAKE_CXX_FLAGS="$(library_flags)" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name-configure.log"
  cmake --build "$work/$name-build" -j "$jobs" >"$work/$name-build.log"
  cmake --install "$work/$name-build" >/dev/null
}

build_zlib() {
  unpack_source zlib
  # zlib's own configure and Makefile, as Debian builds it (its CMake build expects files that
  # Debian's tarball leaves out); the static library alone, which curl links.
  (cd "$work/zlib" &&
     CHOST=$triplet CC=$triplet-gcc-posix AR=$triplet-ar RANLIB=$triplet-ranlib \
       CFLAGS="-O2 $(library_flags)" ./configure --static --prefix="$partial" >configure.log &&
     make -j "$jobs" libz.a >make.log &&
     make install >install.log)
}

build_curl() {
  check_upstream_signature curl
  unpack_source curl
  # libcurl with what zab.exe asks of it and nothing more: HTTP and HTTPS (Schannel, checking
  # against the Windows store: no CA file or folder of the build machine's may become the
  # default, nor one found on PATH), cookies, redirects, HTTP and SOCKS proxies with Basic
  # authentication for a proxy link's own user and password, gzip and deflate (zlib), Windows'
  # own IDN conversion. Code that is not built cannot be reached by a redirect or a hostile
  # server, whatever the handle's options say.
  cmake_dependency curl -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF -DENABLE_CURL_MANUAL=OFF \
    -DPICKY_COMPILER=OFF -DCURL_USE_PKGCONFIG=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF \
    -DCURL_USE_WOLFSSL=OFF -DCURL_USE_GNUTLS=OFF -DCURL_USE_RUSTLS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_DISABLE_CA_SEARCH=ON \
    -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_HTTPSRR=OFF -DUSE_ECH=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSASL=OFF \
    -DCURL_USE_GSSAPI=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON -DENABLE_ARES=OFF \
    -DHTTP_ONLY=ON -DCURL_ENABLE_SMB=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_FORM_API=ON -DCURL_DISABLE_NETRC=ON \
    -DCURL_DISABLE_BEARER_AUTH=ON -DCURL_DISABLE_DIGEST_AUTH=ON \
    -DCURL_DISABLE_KERBEROS_AUTH=ON -DCURL_DISABLE_NEGOTIATE_AUTH=ON -DCURL_ENABLE_NTLM=OFF \
    -DCURL_DISABLE_AWS=ON -DCURL_DISABLE_SHA512_256=ON -DCURL_DISABLE_HTTPSIG=ON \
    -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON \
    -DCURL_DISABLE_WEBSOCKETS=ON -DCURL_DISABLE_IPFS=ON -DCURL_DISABLE_GETOPTIONS=ON \
    -DCURL_DISABLE_HEADERS_API=ON -DCURL_DISABLE_BINDLOCAL=ON -DCURL_DISABLE_SHUFFLE_DNS=ON \
    -DCURL_DISABLE_PROGRESS_METER=ON
}

build_re2() {
  unpack_source re2
  # Debian's tarball leaves out the generated tables; RE2's own generators make them from the
  # Unicode data Debian ships (Debian's patch points them there instead of the Internet).
  (cd "$work/re2/re2" &&
     perl make_perl_groups.pl >perl_groups.cc &&
     /usr/bin/python3 make_unicode_casefold.py >unicode_casefold.cc &&
     /usr/bin/python3 make_unicode_groups.py >unicode_groups.cc)
  cmake_dependency re2 -DRE2_BUILD_TESTING=OFF
}

build_googletest() {
  unpack_source googletest
  cmake_dependency googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_icu() {
  unpack_source icu
  local src="$work/icu/source" native="$work/icu-native" cross="$work/icu-cross"
  # The cross build runs ICU's tools on this machine, so they are built here first: the libraries
  # they need and nothing else (no data, whose tools would be built too), unoptimised since they
  # only repackage data.
  mkdir -p "$native" "$cross"
  (cd "$native" &&
     "$src/configure" CC=gcc CXX=g++ CFLAGS=-O0 CXXFLAGS=-O0 --enable-static --disable-shared \
       --disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex \
       >configure.log &&
     make -j "$jobs" LOCAL_SUBDIRS="stubdata common i18n tools" >make.log)
  # Conversion and charset detection need the converters and their alias table only: about 5 MB
  # of the 31 MB data. The source tarball holds the data prebuilt, so it is cut down with icupkg
  # (ICU's data filter works on the data sources, which the tarball lacks).
  local data="$src/data/in/icudt72l.dat"
  "$native/bin/icupkg" -l "$data" | grep -vE '\.cnv$|^cnvalias\.icu$' >"$work/icu-data-removed.lst"
  "$native/bin/icupkg" -r "$work/icu-data-removed.lst" "$data" "$work/icudt72l.dat"
  mv "$work/icudt72l.dat" "$data"
  (cd "$cross" &&
     "$src/configure" --host=$triplet --with-cross-build="$native" --prefix="$partial" \
       CC=$triplet-gcc-posix CXX=$triplet-g++-posix AR=$triplet-ar RANLIB=$triplet-ranlib \
       CFLAGS="-O2 $(library_flags)" CXXFLAGS="-O2 $(library_flags)" --enable-static \
       --disable-shared --disable-tools --disable-tests --disable-samples --disable-extras \
       --disable-icuio --disable-layoutex >configure.log &&
     make -j "$jobs" >make.log &&
     make install >install.log)
  # Under MinGW pkgdata names the data library sicudt.a and installs it beside the DLLs there would
  # be, while the stub data library takes its place as libsicudt.a.
  rm -f "$partial/bin/sicudt.a"
  rmdir "$partial/bin" 2>/dev/null || true
  cp "$cross/lib/sicudt.a" "$partial/lib/libsicudt.a"
}

# What the libraries are made from and how: the key of their folder in the cache.
recipe() {
  declare -f reproducible_flags hardening_flags library_flags cmake_dependency verified_download \
    series_patches apply_debian_patches unpack_source check_upstream_signature build_zlib \
    build_curl build_re2 build_googletest build_icu
  cat "$toolchain" "$source_dir/windows/debian_series.py"
  $triplet-g++-posix --version | head -n 1
  for package in "${libraries[@]}"; do pins_of "$package"; done
}
key=$(recipe | sha256sum | cut -c 1-16)
prefix="$cache_root/$key"

exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "Windows libraries: $prefix (built before)"
else
  # Each library lands in the partial prefix and is marked; a run that stopped goes on from the
  # first library it had not finished.
  partial="$prefix.partial"
  # The patches applied to each library, for the notices and the bill of materials.
  patch_records="$partial/debian-patches"
  mkdir -p "$partial"
  for library in "${libraries[@]}"; do
    [ -f "$partial/.built-$library" ] && continue
    work=$(mktemp -d "${TMPDIR:-/tmp}/zab-win-deps-$library.XXXXXX")
    echo "Building $library for Windows (log: $work/build.log)"
    started=$SECONDS
    trap 'status=$?; [ $status -eq 0 ] || tail -n 30 "$work/build.log" >&2' EXIT
    "build_$library" >"$work/build.log" 2>&1
    trap - EXIT
    echo "  $library: $((SECONDS - started)) s"
    touch "$partial/.built-$library"
    rm -rf "$work"
  done
  touch "$partial/.complete"
  rm -rf "$prefix"
  mv "$partial" "$prefix"
  echo "Windows libraries: $prefix"
fi
flock -u 9

# A build folder configured with other libraries (an older key) or another generator would keep
# what CMake found there: it is configured anew.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
if [ -f "$build_dir/CMakeCache.txt" ] &&
   { [ "$(cached CMAKE_PREFIX_PATH)" != "$prefix" ] ||
     [ "$(cached CMAKE_GENERATOR)" != "$CMAKE_GENERATOR" ]; }; then
  echo "Configuring $build_dir anew: it was made with other libraries or another generator"
  rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
fi
started=$SECONDS
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build_dir" -j "${ZAB_BUILD_JOBS:-1}"
echo "zab.exe and the tests: $((SECONDS - started)) s"
echo "Built $build_dir/zab.exe; run the tests under Wine with: ctest --test-dir $build_dir"
