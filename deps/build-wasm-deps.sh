#!/usr/bin/env bash
# Builds the third-party libraries the engines link against as static
# WebAssembly libraries, from Debian's source packages, with Debian's emcc.
#
#   deps/build-wasm-deps.sh        -> prints the prefix (include/, lib/)
#
# The prefix lives in ${PENDRA_CACHE:-~/.cache/pendra}/wasm-deps/<key>, where
# the key covers the compiler, this script and the source package versions:
# an unchanged setup is reused at once, any change builds a fresh prefix.
# Logs go to stderr; the last line on stdout is the prefix.
#
# Emscripten's own ports download their sources and cannot work here, so we
# never use -sUSE_ZLIB and friends; everything comes from `apt-get source`.
set -euo pipefail

PACKAGES=(zlib harfbuzz hunspell cmark-gfm libpng1.6 mbedtls utf8proc benchmark)
SOURCES_FILE=/etc/apt/sources.list.d/debian.sources

log() { printf 'wasm-deps [%3ds]: %s\n' "$SECONDS" "$*" >&2; }
die() { log "error: $*"; exit 1; }

# Debian's emcc runs acorn from the system's Node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

for tool in emcc em++ emar emcmake cmake ninja node apt-get apt-cache dpkg-source flock python3; do
    command -v "$tool" >/dev/null || die "$tool is not installed"
done

script_path=$(readlink -f "${BASH_SOURCE[0]}")
check_source="$(dirname "$script_path")/wasm_deps_check.cpp"
[ -f "$check_source" ] || die "$check_source is missing"
jobs=$(nproc)

# ---------------------------------------------------------------- sources

# Source package versions the archive offers, newest first, one line per
# package ("zlib 1:1.2.13.dfsg-1+deb12u1 1:1.2.13.dfsg-1"); one apt-cache
# call, as each costs a noticeable fraction of a second.
declare -A versions_of
read_source_versions() {
    local pkg v i sorted
    versions_of=()
    while read -r pkg v; do
        versions_of[$pkg]+="$v "
    done < <(apt-cache showsrc --only-source "${PACKAGES[@]}" 2>/dev/null |
        awk '/^Package:/ {p=$2} /^Version:/ {print p, $2}' | sort -u)
    for pkg in "${!versions_of[@]}"; do
        # Insertion sort with Debian's own version ordering.
        sorted=()
        for v in ${versions_of[$pkg]}; do
            i=${#sorted[@]}
            sorted+=("$v")
            while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i-1]}" lt "$v"; do
                sorted[i]=${sorted[i-1]}
                i=$((i - 1))
            done
            sorted[i]=$v
        done
        versions_of[$pkg]=${sorted[*]}
    done
}

have_all_sources() {
    local pkg
    for pkg in "${PACKAGES[@]}"; do
        [ -n "${versions_of[$pkg]:-}" ] || return 1
    done
}

# apt only knows source packages once a deb-src entry exists. Debian's
# deb822 file gets `deb-src` added to each Types line that lacks it.
enable_deb_src() {
    local changed=0
    if [ -f "$SOURCES_FILE" ] && grep -E '^Types:' "$SOURCES_FILE" | grep -qvw 'deb-src'; then
        log "adding deb-src to $SOURCES_FILE"
        as_root sed -i -E '/^Types:/{/(^|[[:space:]])deb-src([[:space:]]|$)/!s/[[:space:]]*$/ deb-src/}' "$SOURCES_FILE"
        changed=1
    fi
    read_source_versions
    if [ "$changed" -eq 1 ] || ! have_all_sources; then
        log "apt-get update"
        as_root apt-get update -q >&2
        read_source_versions
    fi
    have_all_sources || die "apt knows no source package for one of: ${PACKAGES[*]} (is a deb-src entry configured?)"
}

enable_deb_src

# ---------------------------------------------------------------- cache key

# The compiler: Debian's emscripten package and the clang it runs (its
# LLVM_ROOT is /usr/bin). Asking emcc itself is the slow fallback.
if toolchain=$(dpkg-query -W -f='emscripten ${Version}' emscripten 2>/dev/null) &&
    [ "$(readlink -f "$(command -v emcc)")" = /usr/share/emscripten/wrapper ]; then
    toolchain+="; $(/usr/bin/clang --version | head -1)"
else
    toolchain="$(emcc --version | head -1); $("$(em-config LLVM_ROOT)/clang" --version | head -1)"
fi
manifest=$(
    echo "compiler: $toolchain"
    echo "script: $(cat "$script_path" "$check_source" | sha256sum | cut -d' ' -f1)"
    for pkg in "${PACKAGES[@]}"; do
        echo "$pkg: ${versions_of[$pkg]}"
    done
)
key=$(printf '%s\n' "$manifest" | sha256sum | cut -c1-16)

root="${PENDRA_CACHE:-$HOME/.cache/pendra}/wasm-deps"
prefix="$root/$key"

if [ -f "$prefix/stamp" ]; then
    log "up to date: $prefix"
    echo "$prefix"
    exit 0
fi

mkdir -p "$root"
root=$(readlink -f "$root")
prefix="$root/$key"
# Paths end up in generated build files unquoted; keep them plain.
case "$root" in
    *[!A-Za-z0-9._/+-]*) die "the cache path '$root' must not contain spaces or special characters (set PENDRA_CACHE)" ;;
esac

# One build at a time per cache; a second run waits and then reuses it.
exec 9>"$root/.lock"
flock 9
if [ -f "$prefix/stamp" ]; then
    log "built meanwhile: $prefix"
    echo "$prefix"
    exit 0
fi
rm -rf "$prefix"

work=$(mktemp -d "$root/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
out="$work/prefix"
mkdir -p "$out/include" "$out/lib" "$work/src" "$work/obj"

# Downloads go to a folder shared by all keys, so a changed script does not
# fetch again. A version the archive lists may still be missing from the
# mirror (security updates' sources, for one): fall back to the next one.
download_dir="$root/sources"
mkdir -p "$download_dir"

apt_opts=(-q)
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)

downloaded() {  # dsc file: true when it and every file it names are present
    local dsc=$1 f
    [ -f "$dsc" ] || return 1
    for f in $(awk '/^Files:/ {on=1; next} /^[^ ]/ {on=0} on {print $3}' "$dsc"); do
        [ -f "$download_dir/$f" ] || return 1
    done
}

dsc_name() { echo "$download_dir/${1}_${2#*:}.dsc"; }

fetch() {  # PKG=VERSION...: false if anything failed
    (cd "$download_dir" && apt-get source "${apt_opts[@]}" --download-only "$@" >&2 2>"$work/apt.err") && return 0
    log "$(grep '^E:' "$work/apt.err" | grep -v 'some archives' || true)"
    return 1
}

# The newest versions in one go, as most of them will do.
declare -A tried dsc_of version_of
newest=()
for pkg in "${PACKAGES[@]}"; do
    ver=${versions_of[$pkg]%% *}
    downloaded "$(dsc_name "$pkg" "$ver")" || newest+=("$pkg=$ver")
done
if [ ${#newest[@]} -gt 0 ]; then
    log "downloading ${newest[*]}"
    fetch "${newest[@]}" || true
    for want in "${newest[@]}"; do tried[$want]=1; done
fi

for pkg in "${PACKAGES[@]}"; do
    for ver in ${versions_of[$pkg]}; do
        dsc=$(dsc_name "$pkg" "$ver")
        if ! downloaded "$dsc" && [ -z "${tried[$pkg=$ver]:-}" ]; then
            log "downloading $pkg=$ver"
            fetch "$pkg=$ver" || true
        fi
        if downloaded "$dsc"; then
            dsc_of[$pkg]=$dsc
            version_of[$pkg]=$ver
            break
        fi
        log "falling back from $pkg $ver, which could not be downloaded"
    done
    [ -n "${dsc_of[$pkg]:-}" ] || die "no version of the source package $pkg could be downloaded"
done

log "unpacking sources"
pids=()
for pkg in "${PACKAGES[@]}"; do
    dpkg-source -x "${dsc_of[$pkg]}" "$work/src/$pkg" >"$work/unpack-$pkg.log" 2>&1 &
    pids+=($!)
done
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        cat "$work/unpack-${PACKAGES[$i]}.log" >&2
        # A damaged download must not stick: the next run fetches it again.
        rm -f "${dsc_of[${PACKAGES[$i]}]}"
        die "could not unpack ${PACKAGES[$i]}"
    fi
done

# ---------------------------------------------------------------- flags

# Same object bytes whatever the temporary folder is called.
common="-O2 -DNDEBUG -w -ffile-prefix-map=$work=/wasm-deps"
CFLAGS="$common"
CXXFLAGS="$common -fexceptions"

S="$work/src"
I="$out/include"

# ---------------------------------------------------------------- headers

# zlib: the configure script's zconf.h edits, so that the header matches
# what the library was compiled with.
sed -e "/^#ifdef HAVE_UNISTD_H.* may be/s/def HAVE_UNISTD_H\(.*\) may be/ 1\1 was/" \
    -e "/^#ifdef HAVE_STDARG_H.* may be/s/def HAVE_STDARG_H\(.*\) may be/ 1\1 was/" \
    "$S/zlib/zconf.h" >"$I/zconf.h"
cp "$S/zlib/zlib.h" "$I/"

# HarfBuzz: public headers flat in include/, without the back ends we leave
# out (FreeType, GLib, ICU, ...). hb-features.h says none of them is there.
for h in "$S"/harfbuzz/src/hb.h "$S"/harfbuzz/src/hb-*.h; do
    case "$(basename "$h")" in
        hb-ft.h | hb-glib.h | hb-gobject*.h | hb-graphite2.h | hb-icu.h | hb-coretext.h | \
            hb-directwrite.h | hb-gdi.h | hb-uniscribe.h | hb-cairo.h) ;;
        *) cp "$h" "$I/" ;;
    esac
done
cp "$S/harfbuzz/src/hb-cplusplus.hh" "$I/"
sed -E 's|^#mesondefine (.*)$|/* #undef \1 */|' "$S/harfbuzz/src/hb-features.h.in" >"$I/hb-features.h"

# Hunspell: the installed header set, visibility header as configure makes it.
for h in hunspell.hxx hunspell.h w_char.hxx atypes.hxx; do
    cp "$S/hunspell/src/hunspell/$h" "$I/"
done
sed 's/@HAVE_VISIBILITY@/1/' "$S/hunspell/src/hunspell/hunvisapi.h.in" >"$I/hunvisapi.h"
cp "$I/hunvisapi.h" "$S/hunspell/src/hunspell/hunvisapi.h"

# libpng: the prebuilt default configuration, pinned to our zlib.
zlib_vernum=$(awk '/^#define ZLIB_VERNUM/ {print $3}' "$I/zlib.h")
sed "s/^#define PNG_ZLIB_VERNUM .*/#define PNG_ZLIB_VERNUM $zlib_vernum/" \
    "$S/libpng1.6/scripts/pnglibconf.h.prebuilt" >"$S/libpng1.6/pnglibconf.h"
cp "$S/libpng1.6/png.h" "$S/libpng1.6/pngconf.h" "$S/libpng1.6/pnglibconf.h" "$I/"

# Mbed TLS: upstream's configuration with Debian's additions (MD4, CMAC),
# but without threading: the module has no threads.
(
    cd "$S/mbedtls"
    for opt in MBEDTLS_MD4_C MBEDTLS_CMAC_C; do
        python3 scripts/config.py -f include/mbedtls/config.h set "$opt"
    done
    for opt in MBEDTLS_THREADING_C MBEDTLS_THREADING_PTHREAD MBEDTLS_HAVEGE_C; do
        python3 scripts/config.py -f include/mbedtls/config.h unset "$opt"
    done
)
mkdir -p "$I/mbedtls" "$I/psa"
cp "$S"/mbedtls/include/mbedtls/*.h "$I/mbedtls/"
cp "$S"/mbedtls/include/psa/*.h "$I/psa/"

cp "$S/utf8proc/utf8proc.h" "$I/"

# Google Benchmark, for the benchmarks run under Node (never linked into the
# engine module). Its export header needs BENCHMARK_STATIC_DEFINE from users.
mkdir -p "$I/benchmark"
cp "$S"/benchmark/include/benchmark/*.h "$I/benchmark/"

mkdir -p "$I/nlohmann"
cp -r /usr/include/nlohmann/. "$I/nlohmann/"

# ---------------------------------------------------------------- compile
# One Ninja graph for every directly compiled library keeps all cores busy;
# the two big HarfBuzz units come first so they do not finish last.

hb_subset_tu="$work/obj/harfbuzz-subset-only.cc"
{
    # The subset library proper: harfbuzz-subset.cc also carries a copy of
    # the core, which would clash with libharfbuzz.a when both are linked.
    for f in graph/gsubgpos-context.cc hb-subset-cff-common.cc hb-subset-cff1.cc hb-subset-cff2.cc \
        hb-subset-input.cc hb-subset-plan.cc hb-subset-repacker.cc hb-subset.cc; do
        [ -f "$S/harfbuzz/src/$f" ] || die "harfbuzz: missing src/$f"
        echo "#include \"$f\""
    done
} >"$hb_subset_tu"

nf="$work/build.ninja"
cat >"$nf" <<EOF
rule cc
  command = cd \$dir && emcc \$flags -c \$in
  description = CC \$in
rule cxx
  command = cd \$dir && em++ \$flags -c \$in
  description = CXX \$in
rule ar
  command = rm -f \$out && emar rcsD \$out \$in
  description = AR \$out
rule cmake_configure
  command = emcmake cmake -S \$src -B \$build -G Ninja \$options >\${build}.log 2>&1 || { cat \${build}.log; exit 1; }
  description = CONFIGURE \$src
EOF

# add_lib NAME RULE "FLAGS" SRCDIR FILE...: objects and lib/libNAME.a.
# Each emcc start costs about a second of Python, so sources go to the
# compiler eight at a time; clang still compiles them one by one, so the
# objects are the same as with one call per file. Files named in $after
# must exist before anything compiles (generated headers).
after=
add_lib() {
    local name=$1 rule=$2 flags=$3 srcdir=$4
    shift 4
    local dir="$work/obj/$name" objs=() f i
    mkdir -p "$dir"
    for ((i = 1; i <= $#; i += 8)); do
        local ins=() outs=()
        for f in "${@:i:8}"; do
            ins+=("$srcdir/$f")
            outs+=("$dir/$(basename "${f%.*}").o")
        done
        printf 'build %s: %s %s%s\n  dir = %s\n  flags = %s\n' "${outs[*]}" "$rule" "${ins[*]}" \
            "${after:+ || $after}" "$dir" "$flags" >>"$nf"
        objs+=("${outs[@]}")
    done
    printf 'build %s: ar %s\n' "$out/lib/lib$name.a" "${objs[*]}" >>"$nf"
}

hunspell_sources=()
for f in "$S"/hunspell/src/hunspell/*.cxx; do hunspell_sources+=("$(basename "$f")"); done
read -r -a mbedtls_sources <<<"$(sed -n '/^set(src_crypto/,/^)/p' "$S/mbedtls/library/CMakeLists.txt" |
    grep -E '^\s+[a-z0-9_]+\.c$' | tr -d ' \t' | tr '\n' ' ')"
[ ${#mbedtls_sources[@]} -gt 0 ] || die "mbedtls: could not read the crypto source list"

add_lib harfbuzz cxx "$CXXFLAGS -std=c++11 -DHB_NO_MT" "$S/harfbuzz/src" harfbuzz.cc
add_lib harfbuzz-subset cxx "$CXXFLAGS -std=c++11 -DHB_NO_MT -I$S/harfbuzz/src" "$work/obj" harfbuzz-subset-only.cc
add_lib hunspell cxx "$CXXFLAGS -std=c++14 -DBUILDING_LIBHUNSPELL" "$S/hunspell/src/hunspell" "${hunspell_sources[@]}"
add_lib mbedcrypto cc "$CFLAGS -I$S/mbedtls/include -I$S/mbedtls/library" "$S/mbedtls/library" "${mbedtls_sources[@]}"
add_lib png16 cc "$CFLAGS -I$I" "$S/libpng1.6" png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c \
    pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
add_lib z cc "$CFLAGS -DHAVE_UNISTD_H -DHAVE_STDARG_H" "$S/zlib" adler32.c compress.c crc32.c deflate.c \
    gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
add_lib utf8proc cc "$CFLAGS" "$S/utf8proc" utf8proc.c

# Google Benchmark: the feature checks its CMake would run (and cannot run
# when cross-compiling) all hold for emcc's libc++; the library is
# single-threaded here, which the benchmarks do not mind.
benchmark_sources=()
for f in "$S"/benchmark/src/*.cc; do
    [ "$(basename "$f")" = benchmark_main.cc ] || benchmark_sources+=("$(basename "$f")")
done
benchmark_flags="$CXXFLAGS -std=c++14 -DHAVE_STD_REGEX -DHAVE_STEADY_CLOCK -DBENCHMARK_STATIC_DEFINE"
benchmark_flags+=" -I$S/benchmark/include -I$S/benchmark/src"
add_lib benchmark cxx "$benchmark_flags" "$S/benchmark/src" "${benchmark_sources[@]}"
add_lib benchmark_main cxx "$benchmark_flags" "$S/benchmark/src" benchmark_main.cc

# cmark-gfm: its CMake generates the export and version headers (with
# GenerateExportHeader), so it is configured, as one step of the graph, but
# its sources compile here with the flags its static targets use.
cmark_build="$work/cmark-build"
cmark_headers="$cmark_build/src/cmark-gfm_export.h $cmark_build/src/cmark-gfm_version.h $cmark_build/src/config.h"
cmark_headers+=" $cmark_build/extensions/cmark-gfm-extensions_export.h"
printf 'build %s: cmake_configure\n  src = %s\n  build = %s\n  options = %s\n' "$cmark_headers" \
    "$S/cmark-gfm" "$cmark_build" "-DCMARK_TESTS=OFF -DCMARK_SHARED=OFF -DCMARK_STATIC=ON" >>"$nf"
cmark_sources() {  # the C files of LIBRARY_SOURCES in one of its CMakeLists
    sed -n '/^set(LIBRARY_SOURCES/,/)/p' "$1" | grep -oE '^\s+[a-z0-9_-]+\.c\s*$' | tr -d ' \t'
}
read -r -a cmark_core <<<"$(cmark_sources "$S/cmark-gfm/src/CMakeLists.txt" | tr '\n' ' ')"
read -r -a cmark_ext <<<"$(cmark_sources "$S/cmark-gfm/extensions/CMakeLists.txt" | tr '\n' ' ')"
[ ${#cmark_core[@]} -gt 0 ] && [ ${#cmark_ext[@]} -gt 0 ] || die "cmark-gfm: could not read the source lists"
cmark_flags="$CFLAGS -std=c99 -DCMARK_GFM_STATIC_DEFINE -DCMARK_GFM_EXTENSIONS_STATIC_DEFINE"
cmark_flags+=" -I$S/cmark-gfm/src -I$cmark_build/src -I$S/cmark-gfm/extensions -I$cmark_build/extensions"
after=$cmark_headers
add_lib cmark-gfm cc "$cmark_flags -fvisibility=hidden" "$S/cmark-gfm/src" "${cmark_core[@]}"
add_lib cmark-gfm-extensions cc "$cmark_flags" "$S/cmark-gfm/extensions" "${cmark_ext[@]}"
after=

log "compiling with $jobs jobs"
ninja -C "$work" -f "$nf" -j "$jobs" >&2

cp "$S/cmark-gfm/src/cmark-gfm.h" "$S/cmark-gfm/src/cmark-gfm-extension_api.h" \
    "$cmark_build/src/cmark-gfm_export.h" "$cmark_build/src/cmark-gfm_version.h" \
    "$S/cmark-gfm/extensions/cmark-gfm-core-extensions.h" \
    "$cmark_build/extensions/cmark-gfm-extensions_export.h" "$I/"

log "checking the libraries"
libs=()
for lib in harfbuzz-subset harfbuzz hunspell cmark-gfm-extensions cmark-gfm png16 z mbedcrypto utf8proc; do
    [ -s "$out/lib/lib$lib.a" ] || die "lib$lib.a was not built"
    libs+=("-l$lib")
done
em++ -std=c++20 -O1 -fexceptions -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 -I"$I" "$check_source" \
    -L"$out/lib" "${libs[@]}" -o "$work/check.js" >&2 || die "the libraries do not link together"
verdict=$(node "$work/check.js" 2>/dev/null) || true
[ "$(tail -1 <<<"$verdict")" = ok ] || { printf '%s\n' "$verdict" >&2; die "the libraries do not work"; }

# Google Benchmark stands apart from the engine libraries: a program with
# its main must register a benchmark, run it as often as asked and report it.
for lib in benchmark benchmark_main; do
    [ -s "$out/lib/lib$lib.a" ] || die "lib$lib.a was not built"
done
cat >"$work/bench_check.cpp" <<'EOF'
#include <benchmark/benchmark.h>
static void BM_check(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_check)->Iterations(3);
EOF
em++ -std=c++20 -O1 -fexceptions -DBENCHMARK_STATIC_DEFINE -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 \
    -I"$I" "$work/bench_check.cpp" -L"$out/lib" -lbenchmark_main -lbenchmark -o "$work/bench_check.js" >&2 ||
    die "Google Benchmark does not link"
verdict=$(node "$work/bench_check.js" --benchmark_format=csv 2>/dev/null) || true
grep -q '^"BM_check/iterations:3",3,' <<<"$verdict" || { printf '%s\n' "$verdict" >&2; die "Google Benchmark does not work"; }

# The stamp records what went in; writing it last and renaming the whole
# folder into place means a prefix with a stamp is always complete.
{
    printf '%s\n' "$manifest"
    for pkg in "${PACKAGES[@]}"; do
        echo "built $pkg ${version_of[$pkg]}"
    done
} >"$out/stamp"
mv -T "$out" "$prefix"

log "built $prefix"
echo "$prefix"
