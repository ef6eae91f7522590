#!/usr/bin/env bash
# The packages as users get them, built by make deb, windows-zip, web-zip
# and dist into PACKAGES (build/packages):
#   deb     the files the Debian package installs, its version and
#           dependencies, and lintian with no error and no warning
#   options DEB_BUILD_OPTIONS as debian/rules configures make deb's source
#           package with them: optimisation, debug information, tests
#   chroot  the package installed into a fresh minimal Debian 12, run there
#           at a pseudo-terminal and in a window under Xvfb, then purged
#           (needs root and debootstrap; the minimal system is made once and
#           kept in build/chroot/base.tar)
#   zip     the Windows zip: its files, CR LF texts, stripped executables and
#           their icons and version information
#   web     the browser build's zip, when build/web exists
#   dist    the source tarball: its folder and the files a build needs
# Usage: tests/packages.sh PACKAGES [CHECK...]; no CHECK runs them all. A
# check that cannot run says so in one line and passes.
set -euo pipefail
. "$(dirname "$0")/../tools/packaging/common.sh"
packages=$(cd "${1:?usage: tests/packages.sh PACKAGES [CHECK...]}" && pwd)
shift
checks=(deb options chroot zip web dist)
[ $# -gt 0 ] && checks=("$@")
arch=$(dpkg --print-architecture)
deb=$packages/zcurve_${version}_$arch.deb
failures=0

fail() {
  echo "packages: FAILED: $*" >&2
  failures=$((failures + 1))
}
# same WHAT EXPECTED ACTUAL
same() {
  [ "$2" = "$3" ] || fail "$1: expected
$2
got
$3"
}

check_deb() {
  # What make deb installs: the program, the two display programs, the
  # manual page compressed, the README, the changelog and the copyright.
  local expected actual
  expected=$(printf '%s\n' \
    'drwxr-xr-x ./' 'drwxr-xr-x ./usr/' 'drwxr-xr-x ./usr/bin/' \
    '-rwxr-xr-x ./usr/bin/zcurve' \
    'drwxr-xr-x ./usr/libexec/' 'drwxr-xr-x ./usr/libexec/zcurve/' \
    '-rwxr-xr-x ./usr/libexec/zcurve/zcurve-terminal' '-rwxr-xr-x ./usr/libexec/zcurve/zcurve-window' \
    'drwxr-xr-x ./usr/share/' 'drwxr-xr-x ./usr/share/doc/' 'drwxr-xr-x ./usr/share/doc/zcurve/' \
    '-rw-r--r-- ./usr/share/doc/zcurve/README.md.gz' '-rw-r--r-- ./usr/share/doc/zcurve/changelog.gz' \
    '-rw-r--r-- ./usr/share/doc/zcurve/copyright' \
    'drwxr-xr-x ./usr/share/lintian/' 'drwxr-xr-x ./usr/share/lintian/overrides/' \
    '-rw-r--r-- ./usr/share/lintian/overrides/zcurve' \
    'drwxr-xr-x ./usr/share/man/' 'drwxr-xr-x ./usr/share/man/man1/' \
    '-rw-r--r-- ./usr/share/man/man1/zcurve.1.gz')
  actual=$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }')
  same "the package's files" "$expected" "$actual"
  # Every file owned by root, and dated the release day.
  same "owners and times" "root/root $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')" \
    "$(dpkg-deb -c "$deb" | awk '{ print $2, $4, $5 }' | sort -u)"

  same "the package's version" "$version" "$(dpkg-deb -f "$deb" Version)"
  # The dependencies are the display programs' libraries as shlibs names
  # them; the control file names none of its own.
  same "the dependencies in debian/control" 'Depends: ${shlibs:Depends}, ${misc:Depends}' \
    "$(grep '^Depends:' "$source_dir/debian/control")"
  local unpacked
  unpacked=$(mktemp -d)
  dpkg-deb -x "$deb" "$unpacked"
  # The packages that hold the libraries the programs name as needed, found
  # on this machine: exactly what the package depends on.
  local needed library expected_depends
  needed=$(objdump -p "$unpacked"/usr/bin/zcurve "$unpacked"/usr/libexec/zcurve/* | awk '$1 == "NEEDED" { print $2 }' |
    sort -u)
  expected_depends=$(for library in $needed; do
    dpkg -S "*/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$library" | sed 's/:.*//'
  done | sort -u)
  same "the packages depended on" "$expected_depends" \
    "$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)"
  same "the manual page's title line" \
    ".TH ZCURVE 1 \"$release_date\" \"zcurve $version (MIT License)\" \"User Commands\"" \
    "$(zcat "$unpacked/usr/share/man/man1/zcurve.1.gz" | head -n 1)"
  same "the changelog's newest entry" "zcurve ($version) unstable; urgency=medium" \
    "$(zcat "$unpacked/usr/share/doc/zcurve/changelog.gz" | head -n 1)"
  grep -q '^License: Expat$' "$unpacked/usr/share/doc/zcurve/copyright" ||
    fail "the copyright file names no MIT (Expat) licence"
  grep -q '^Copyright: 2026 The zcurve developers$' "$unpacked/usr/share/doc/zcurve/copyright" ||
    fail "the copyright file names no holder"
  # What the executables hold linked in: Built-Using names each source
  # package, at the version installed here, and the copyright file has a
  # licence paragraph from each, and from no other.
  local source
  same "the sources that the copyright file's licences come from" \
    "$(dpkg-deb -f "$deb" Built-Using | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort)" \
    "$(tr '\n' ' ' <"$unpacked/usr/share/doc/zcurve/copyright" | grep -oE "from Debian's source +package +[^ :,]+" |
      awk '{ print $NF }' | sort)"
  for source in $(dpkg-deb -f "$deb" Built-Using | tr ',' '\n' | sed 's/^ *//; s/ .*//'); do
    dpkg-deb -f "$deb" Built-Using | grep -qF "$source (= $(dpkg-query -W -f '${source:Package} ${source:Version}\n' |
      awk -v s="$source" '$1 == s { print $2; exit }'))" || fail "Built-Using has not the installed version of $source"
  done
  # The debug symbols of each executable, in the -dbgsym package, under the
  # build ID that the stripped executable holds.
  local symbols program id
  symbols=$(dpkg-deb -c "$packages/zcurve-dbgsym_${version}_$arch.deb" 2>&1) || fail "no -dbgsym package: $symbols"
  for program in usr/bin/zcurve usr/libexec/zcurve/zcurve-terminal usr/libexec/zcurve/zcurve-window; do
    id=$(readelf -n "$unpacked/$program" | sed -n 's/^ *Build ID: //p')
    grep -q "\./usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug$" <<<"$symbols" ||
      fail "zcurve-dbgsym holds no debug symbols for $program (build ID $id)"
  done
  rm -rf "$unpacked"

  # lintian: no error and no warning (debian/zcurve.lintian-overrides says
  # why each overridden tag does not apply).
  local report
  report=$(lintian --no-tag-display-limit "$deb" 2>/dev/null || true)
  if grep -qE '^[EW]: ' <<<"$report"; then
    fail "lintian:
$report"
  fi
  echo "packages: deb: $(dpkg-deb -c "$deb" | wc -l) entries, version $version, lintian clean"
}

# DEB_BUILD_OPTIONS, as debian/rules configures the source package with
# them (dh's options to its commands given as dh gives them): the release
# build's -O3 after Debian's -O2, or noopt's -O0 alone where CMake's Release
# type would add its -O3; always the debug information that the -dbgsym
# package and nostrip keep; the test binary unless nocheck.
check_options() {
  local tree row options expected tests command
  tree=$(mktemp -d)
  if ! (cd "$tree" && dpkg-source -x "$packages/zcurve_$version.dsc" src) >"$tree/log" 2>&1; then
    fail "dpkg-source could not unpack the source package: $(cat "$tree/log")"
    return 0
  fi
  for row in "nocheck|-g -O2 -O3|OFF" "noopt nocheck|-g -O0|OFF" "|-g -O2 -O3|ON"; do
    IFS='|' read -r options expected tests <<<"$row"
    rm -rf "$tree/src/obj"
    if ! (cd "$tree/src" && DEB_BUILD_OPTIONS=$options DH_OPTIONS="--buildsystem=cmake+ninja --builddir=obj" \
        debian/rules override_dh_auto_configure) >"$tree/log" 2>&1; then
      fail "debian/rules could not configure with DEB_BUILD_OPTIONS=$options: $(tail -n 20 "$tree/log")"
      continue
    fi
    command=$(grep -o '"command": "[^"]*/src/entry/main\.cpp"' "$tree/src/obj/compile_commands.json")
    same "the optimisation and debug flags with DEB_BUILD_OPTIONS=$options" "$expected" \
      "$(tr ' ' '\n' <<<"$command" | grep -xE -- '-(O[0-9s]?|g)' | paste -sd ' ')"
    same "the tests with DEB_BUILD_OPTIONS=$options" "ZCURVE_TESTS:BOOL=$tests" \
      "$(grep '^ZCURVE_TESTS:' "$tree/src/obj/CMakeCache.txt")"
  done
  rm -rf "$tree"
  echo "packages: options: noopt, nocheck and none, as debian/rules configures the source package"
}

# The minimal Debian: debootstrap's minbase of bookworm from the mirror of
# this machine's own apt sources, made once into build/chroot/base.tar.
chroot_base() {
  local base=$source_dir/build/chroot/base.tar mirror
  if [ ! -f "$base" ]; then
    mirror=$(sed -n 's/^URIs: *//p; s/^deb \(http[^ ]*\) .*/\1/p' /etc/apt/sources.list.d/*.sources \
      /etc/apt/sources.list 2>/dev/null | grep -v security | head -n 1)
    local made=$source_dir/build/chroot/made
    rm -rf "$made"
    mkdir -p "$made"
    debootstrap --variant=minbase bookworm "$made" "${mirror:-http://deb.debian.org/debian}" \
      >"$source_dir/build/chroot/debootstrap.log" 2>&1 || {
      tail -n 20 "$source_dir/build/chroot/debootstrap.log" >&2
      return 1
    }
    tar -C "$made" -cf "$base.part" .
    mv "$base.part" "$base"
    rm -rf "$made"
  fi
  echo "$base"
}

check_chroot() {
  if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null || ! command -v Xvfb >/dev/null; then
    echo "packages: chroot: skipped, it needs root, debootstrap and Xvfb (.ci/install-deps test)"
    return 0
  fi
  local base root=$source_dir/build/chroot/run
  base=$(chroot_base) || { fail "debootstrap could not make the minimal Debian"; return 0; }
  umount_all "$root"
  rm -rf "$root"
  mkdir -p "$root"
  tar -C "$root" -xf "$base"
  if mount --bind /dev/pts "$root/dev/pts" && mount -t proc proc "$root/proc"; then
    chroot_checks "$root"
  else
    echo "packages: chroot: skipped, /dev/pts and /proc cannot be mounted in it here"
  fi
  umount_all "$root"
}

# chroot_checks ROOT: the install, the runs and the purge in the fresh
# system at ROOT.
chroot_checks() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  find "$root" -xdev \( -path "$root/proc" -o -path "$root/dev" \) -prune -o -print | sed "s|^$root||" |
    LC_ALL=C sort >"$root.before"
  cp "$deb" "$root/tmp/"
  local log=$source_dir/build/chroot/apt.log
  if ! chroot "$root" sh -c "export DEBIAN_FRONTEND=noninteractive; apt-get update -q &&
      apt-get install -y -q /tmp/$(basename "$deb")" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    fail "apt could not install the package in the minimal Debian"
    return 0
  fi
  rm "$root/tmp/$(basename "$deb")"
  printf '9\n14\n\n\n\n\n' >"$root/tmp/in"

  # At a pseudo-terminal, with the terminal display: zcurve-terminal loads
  # its libraries, draws the picture in blocks on the alternate screen and
  # gives the screen back; the saved picture is the build tree's.
  chroot "$root" sh -c 'cd /tmp && TERM=xterm-256color ZCURVE_TERMINAL_GRAPHICS=16 script -qec \
      "zcurve --display terminal --save-picture /tmp/pty.png" /dev/null </tmp/in >/tmp/pty.out 2>&1' ||
    fail "zcurve at a pseudo-terminal ended with status $?"
  grep -q $'\e\[?1049h' "$root/tmp/pty.out" || fail "the terminal display took no alternate screen"
  LC_ALL=C grep -qaP '\xe2\x96[\x80-\x9f]' "$root/tmp/pty.out" || fail "the terminal display drew no block"
  # The stop's CR LF, with the terminal's own CR before each LF.
  tail -c 29 "$root/tmp/pty.out" | cmp -s - <(printf 'Stop - Program terminated.\r\r\n') ||
    fail "the run at a pseudo-terminal did not end with its stop"
  local model
  model=$(mktemp -d)
  "$source_dir/build/release/zcurve" --display none --save-picture "$model/picture.png" <"$root/tmp/in" >/dev/null
  cmp -s "$model/picture.png" "$root/tmp/pty.png" || fail "the installed zcurve saved another picture"

  # Through the window under Xvfb, reached by its abstract socket, which the
  # chroot shares: the window shows the saved picture pixel for pixel, and
  # the closing line ends the run.
  check_window "$root" "$model/picture.png"
  rm -rf "$model"

  # apt purge, with the libraries it brought, leaves the file system as it
  # was, but for apt's and dpkg's own records, caches and logs.
  chroot "$root" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove zcurve' >>"$log" 2>&1 ||
    fail "apt purge failed (see $log)"
  rm -f "$root"/tmp/*
  find "$root" -xdev \( -path "$root/proc" -o -path "$root/dev" \) -prune -o -print | sed "s|^$root||" |
    LC_ALL=C sort >"$root.after"
  local left
  left=$(comm -3 "$root.before" "$root.after" | sed 's/^\t//' |
    grep -vE '^/var/(lib/apt|lib/dpkg|cache/(apt|debconf|ldconfig)|log)(/|$)|^/etc/ld.so.cache$' || true)
  [ -z "$left" ] || fail "after apt purge, these differ from the fresh system:
$left"
  echo "packages: chroot: installed in a minimal bookworm, ran at a pty and in a window, purged clean"
}

umount_all() {
  local mounted
  for mounted in "$1/proc" "$1/dev/pts"; do
    if mountpoint -q "$mounted" 2>/dev/null; then umount "$mounted"; fi
  done
}

# check_window ROOT EXPECTED_PNG
check_window() {
  local root=$1 expected=$2 display xvfb shot
  shot=$(mktemp -d)
  exec {xvfb_out}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
  xvfb=$!
  read -r display <&"$xvfb_out"
  mkfifo "$root/tmp/window.in"
  chroot "$root" sh -c "cd /tmp && DISPLAY=:$display zcurve --display window </tmp/window.in >/tmp/window.out \
    2>/tmp/window.err; echo \$? >/tmp/window.status" &
  local zcurve=$!
  exec {lines}>"$root/tmp/window.in"
  printf '9\n14\n\n\n\n' >&"$lines"
  local id
  # Five minutes: only a window that never comes waits that long.
  id=$(DISPLAY=:$display timeout 300 xdotool search --sync --onlyvisible --name '^zcurve$' | head -n 1)
  # The 30 frames take their time: the window is looked at until it shows
  # the finished picture, or zcurve has ended.
  until DISPLAY=:$display import -window "$id" "$shot/window.png" 2>/dev/null &&
    [ "$(compare -metric AE "$shot/window.png" "$expected" null: 2>&1)" = 0 ]; do
    kill -0 "$zcurve" 2>/dev/null || break
  done
  [ "$(compare -metric AE "$shot/window.png" "$expected" null: 2>&1)" = 0 ] ||
    fail "the window did not show the picture (see $shot/window.png)"
  printf '\n' >&"$lines"
  exec {lines}>&-
  wait "$zcurve"
  kill "$xvfb"
  exec {xvfb_out}<&-
  same "zcurve's status after the window" 0 "$(cat "$root/tmp/window.status")"
  same "what zcurve wrote on standard error" "" "$(cat "$root/tmp/window.err")"
}

# notices_name FILE DEPS_PREFIX NAME...: the notices FILE opens with
# zcurve's own, LICENSE's copyright and licence; it has a section for each
# NAME, each holding a licence's words; and every copyright line of the
# licences that the libraries' own sources hold (kept under
# DEPS_PREFIX/share/licenses by the cross build of them) is in it.
notices_name() {
  local file=$1 prefix=$2 name text kept line
  shift 2
  # Read whole first: grep -q ends at its first match, and the writer of a
  # pipe into it would then fail the pipeline.
  text=$(tr -d '\r' <"$file")
  same "$(basename "$file")'s first section" "$(printf 'zcurve\n======\n\n'; tail -n +3 "$source_dir/LICENSE")" \
    "$(sed -n '1,/^zcurve.s executables also hold/p' <<<"$text" | head -n -2)"
  for name; do
    grep -qE "^$name( \(as Debian states its copyright\))?\$" <<<"$text" ||
      fail "$(basename "$file") has no section for $name"
  done
  [ "$(grep -ciE 'permission|redistribution' <<<"$text")" -ge "$#" ] ||
    fail "$(basename "$file") holds fewer licences than sections"
  text=$(tr -s ' \t' '  ' <<<"$text")
  for kept in "$prefix"/share/licenses/*; do
    while IFS= read -r line; do
      grep -qF -- "$line" <<<"$text" || fail "$(basename "$file") lacks $(basename "$kept")'s line: $line"
    done < <(grep -E '[Cc]opyright \([Cc]\)|^ *\([Cc]\) [0-9]' "$kept" | tr -s ' \t' '  ' | sed 's/^ *//; s/ *$//')
  done
}

check_zip() {
  local zip=$packages/zcurve-$version-windows-x64.zip name=zcurve-$version-windows-x64
  same "the zip's files" "$(printf '%s\n' "$name/LICENSE.txt" "$name/NOTICES.txt" "$name/README.txt" \
    "$name/zcurve-window.exe" "$name/zcurve.exe")" "$(unzip -Z1 "$zip")"
  local unpacked
  unpacked=$(mktemp -d)
  unzip -q "$zip" -d "$unpacked"
  local text
  for text in README:docs/windows-readme.txt LICENSE:LICENSE; do
    grep -q $'[^\r]$' "$unpacked/$name/${text%:*}.txt" && fail "${text%:*}.txt has a line not ended by CR LF"
    cmp -s <(tr -d '\r' <"$unpacked/$name/${text%:*}.txt") <(sed "s/@VERSION@/$version/g" "$source_dir/${text#*:}") ||
      fail "${text%:*}.txt is not the source tree's ${text#*:}"
  done
  # The Windows users' README names the version and the folder of the zip.
  grep -q "^zcurve $version for 64-bit Windows"$'\r$' "$unpacked/$name/README.txt" ||
    fail "README.txt does not begin with the version"
  grep -qF "$name\"" "$unpacked/$name/README.txt" || fail "README.txt does not name the zip's folder"
  grep -q $'[^\r]$' "$unpacked/$name/NOTICES.txt" && fail "NOTICES.txt has a line not ended by CR LF"
  notices_name "$unpacked/$name/NOTICES.txt" "$source_dir/build/windows-deps" zlib libpng giflib \
    'The GCC runtime libraries, libstdc\+\+ and libgcc' mingw-w64-x86-64-dev
  local program resources
  for program in zcurve zcurve-window; do
    { x86_64-w64-mingw32-objdump -h "$unpacked/$name/$program.exe" | grep -q ' \.debug' ||
      ! x86_64-w64-mingw32-nm "$unpacked/$name/$program.exe" 2>&1 | grep -q 'no symbols'; } &&
      fail "$program.exe is not stripped"
    # The resources, as windres reads them back from the executable.
    resources=$(x86_64-w64-mingw32-windres -i "$unpacked/$name/$program.exe" -O rc) || {
      fail "$program.exe has no resources"
      continue
    }
    grep -q '/\* RT_GROUP_ICON \*/' <<<"$resources" || fail "$program.exe has no icon"
    same "$program.exe's version information" "$(printf '%s\n' \
      " FILEVERSION ${version//./, }, 0" \
      " PRODUCTVERSION ${version//./, }, 0" \
      '      VALUE "CompanyName", "The zcurve developers"' \
      "      VALUE \"FileVersion\", \"$version\"" \
      "      VALUE \"InternalName\", \"$program\"" \
      '      VALUE "LegalCopyright", "Copyright (c) 2026 The zcurve developers, MIT License"' \
      "      VALUE \"OriginalFilename\", \"$program.exe\"" \
      '      VALUE "ProductName", "zcurve"' \
      "      VALUE \"ProductVersion\", \"$version\"")" \
      "$(grep -E '^ (FILE|PRODUCT)VERSION |^      VALUE ' <<<"$resources" | grep -v '"FileDescription"')"
  done
  # The stripped zcurve.exe runs: under wine it writes the Linux build's
  # bytes for the same six lines.
  if command -v wine >/dev/null; then
    local lines
    lines=$(mktemp)
    printf '9\n14\n\n\n\n\n' >"$lines"
    cmp -s <("$source_dir/tools/windows/wine-run" "$source_dir/build/windows/wine" \
      "$unpacked/$name/zcurve.exe" --display none <"$lines" 2>&1) \
      <("$source_dir/build/release/zcurve" --display none <"$lines" 2>&1) ||
      fail "the zip's zcurve.exe under wine wrote otherwise than the Linux build"
    rm -f "$lines"
  else
    echo "packages: zip: the zip's zcurve.exe not run, there is no wine"
  fi
  rm -rf "$unpacked"
  echo "packages: zip: $(unzip -Z1 "$zip" | wc -l) files, stripped, with icons and version $version"
}

check_web() {
  if [ ! -d "$source_dir/build/web" ]; then
    echo "packages: web: skipped, there is no browser build in build/web (make web)"
    return 0
  fi
  local zip=$packages/zcurve-$version-web.zip name=zcurve-$version-web
  same "the web zip's files" "$( { cd "$source_dir/build/web" && find . -type f; echo ./NOTICES.txt; } |
    sed "s|^\.|$name|" | LC_ALL=C sort)" "$(unzip -Z1 "$zip")"
  unzip -Z1 "$zip" | grep -qx "$name/index.html" || fail "the web zip has no index.html"
  local unpacked
  unpacked=$(mktemp -d)
  unzip -q "$zip" -d "$unpacked"
  diff -r -x NOTICES.txt "$source_dir/build/web" "$unpacked/$name" >/dev/null || fail "the web zip's files are not build/web's"
  notices_name "$unpacked/$name/NOTICES.txt" "$source_dir/build/web-deps" zlib libpng giflib emscripten
  rm -rf "$unpacked"
  echo "packages: web: $(unzip -Z1 "$zip" | wc -l) files"
}

check_dist() {
  local tarball=$packages/zcurve-$version.tar.gz listing
  listing=$(tar -tzf "$tarball")
  grep -qv "^zcurve-$version/" <<<"$listing" && fail "the tarball has files outside zcurve-$version/"
  grep -q "^zcurve-$version/build/" <<<"$listing" && fail "the tarball holds a build folder"
  local file
  for file in LICENSE README.md CHANGELOG.md CMakeLists.txt CMakePresets.json Makefile .ci/install-deps \
    debian/control debian/rules docs/zcurve.1.in tools/packaging/deb; do
    grep -qx "zcurve-$version/$file" <<<"$listing" || fail "the tarball lacks $file"
  done
  # The newest release of the changelog is the version and the day that
  # CMakeLists.txt sets; the Debian changelog is the one that CHANGELOG.md
  # makes.
  same "the changelog's newest release" "## $version ($release_date)" \
    "$(grep -m 1 '^## ' "$source_dir/CHANGELOG.md")"
  diff -u "$source_dir/debian/changelog" <("$source_dir/tools/packaging/debian-changelog" "$source_dir/CHANGELOG.md") ||
    fail "debian/changelog is not what CHANGELOG.md makes (tools/packaging/debian-changelog >debian/changelog)"
  echo "packages: dist: $(wc -l <<<"$listing") files"
}

for check in "${checks[@]}"; do
  declare -F "check_$check" >/dev/null || { echo "usage: tests/packages.sh PACKAGES [deb|options|chroot|zip|web|dist]..." >&2; exit 2; }
done
for check in "${checks[@]}"; do "check_$check"; done
[ "$failures" -eq 0 ] || { echo "packages: $failures failures" >&2; exit 1; }
echo "packages: all checks passed"
