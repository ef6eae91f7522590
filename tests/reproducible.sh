#!/usr/bin/env bash
# Two builds of every package, each from the source tarball unpacked into a
# clean folder of its own (build/reproducible/one and
# build/reproducible/the-other-tree: other paths, of another length), with
# the same SOURCE_DATE_EPOCH: the packages, and every executable, display
# program and browser file in them, must be the same bytes. The first tree
# builds them by its make test, which so passes in the unpacked tarball
# too. Usage: tests/reproducible.sh; CI runs it (.ci/run reproducible).
set -euo pipefail
. "$(dirname "$0")/../tools/packaging/common.sh"
root=$source_dir/build/reproducible
rm -rf "$root"
mkdir -p "$root"
tarball=$("$source_dir/tools/packaging/dist" "$root")
targets=(deb windows-zip dist)
# The browser build's zip where the tree can build it.
web=()
grep -q '^web:' "$source_dir/Makefile" && web=(web-zip)

for tree in one the-other-tree; do
  mkdir -p "$root/$tree"
  tar -xzf "$tarball" -C "$root/$tree"
  if [ "$tree" = one ]; then
    # The minimal Debian that the package's test installs into is no part
    # of the build: the one this clone made already serves.
    if [ -f "$source_dir/build/chroot/base.tar" ]; then
      mkdir -p "$root/$tree/zcurve-$version/build/chroot"
      cp "$source_dir/build/chroot/base.tar" "$root/$tree/zcurve-$version/build/chroot/"
    fi
    steps="make test${web:+ && make ${web[*]}}"
  else
    steps="make ${targets[*]} ${web[*]}"
  fi
  echo "reproducible: $steps, in $root/$tree" >&2
  (cd "$root/$tree/zcurve-$version" && eval "$steps") >"$root/$tree.log" 2>&1 || {
    tail -n 40 "$root/$tree.log" >&2
    echo "reproducible: FAILED: the build in $root/$tree failed (log: $root/$tree.log)" >&2
    exit 1
  }
  # What the packages hold, unpacked beside them.
  packages=$root/$tree/zcurve-$version/build/packages
  mkdir -p "$root/$tree/contents"
  for deb in "$packages"/*.deb; do dpkg-deb -x "$deb" "$root/$tree/contents/deb"; done
  for zip in "$packages"/*.zip; do unzip -q "$zip" -d "$root/$tree/contents/zip"; done
done

# sums TREE: the checksum of each package and of each file in them.
sums() {
  (cd "$root/$1/zcurve-$version/build/packages" && sha256sum -- *.dsc *.tar.xz *.deb *.zip *.tar.gz)
  (cd "$root/$1/contents" && find . -type f | LC_ALL=C sort | xargs sha256sum --)
}
sums one >"$root/one.sums"
sums the-other-tree >"$root/the-other-tree.sums"
cat "$root/one.sums"
if ! diff "$root/one.sums" "$root/the-other-tree.sums"; then
  echo "reproducible: FAILED: the two builds differ (above)" >&2
  exit 1
fi
# The tarball that each tree makes of itself is the one it was unpacked from.
cmp "$tarball" "$root/one/zcurve-$version/build/packages/zcurve-$version.tar.gz"
echo "reproducible: $(wc -l <"$root/one.sums") files, the same bytes in both builds"
