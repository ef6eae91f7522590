# Sourced by the packaging scripts: the source tree, the version and the
# release date as CMakeLists.txt sets them, and a fixed time for every time
# stamp that a package holds.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
version=$(sed -n 's/^project(zcurve VERSION \([0-9][0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
release_date=$(sed -n 's/^set(ZCURVE_RELEASE_DATE "\([0-9-]*\)")$/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] && [ -n "$release_date" ] || {
  echo "$0: no version or release date in $source_dir/CMakeLists.txt" >&2
  exit 1
}
# The start of the release day, unless the caller fixed another time.
: "${SOURCE_DATE_EPOCH:=$(date -u -d "$release_date" +%s)}"
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022

# tar options for an archive that depends on nothing but the files' names,
# contents and whether their owner may run them: each mode is 0755 or 0644,
# whatever umask the files were made under.
fixed_tar=(--sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner
  --mode=u=rwX,go=rX --format=gnu)
