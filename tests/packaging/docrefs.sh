#!/usr/bin/env bash
# Every reference to documentation finds its target.
#   tests/packaging/docrefs.sh tree SOURCE-DIR     the pages of the source tree
#   tests/packaging/docrefs.sh deb PACKAGE.deb     the built package, unpacked (dpkg-deb -x);
#                                                  a directory: the varlmon .deb in it
# In both: every relative link of README.md and docs/*.md names a file that is there,
# and a link's #anchor a heading of that page. In the package also: README.md, docs/
# and the seven manual pages are shipped; each Documentation= of the unit names a
# shipped file or manual page; each manual page's SEE ALSO names shipped pages, and
# every path of the package that a page names is in the package.
set -euo pipefail
mode=$1 arg=$2
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# The anchors of a markdown page's headings, as the forges make them: lower case,
# punctuation but "-" and "_" dropped, blanks to "-".
anchors() {
  grep -E '^#{1,6} ' "$1" | sed -E 's/^#+ +//' | tr '[:upper:]' '[:lower:]' |
    sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# The relative links of the markdown pages under doc (README.md, docs/*.md).
checklinks() {
  local doc=$1 page dir link target anchor
  for page in "$doc/README.md" "$doc"/docs/*.md; do
    [ -f "$page" ] || { bad "${page#"$doc"/} is missing"; continue; }
    dir=$(dirname "$page")
    # Inline links and images: ](target), outside code spans.
    while IFS= read -r link; do
      case $link in http:* | https:* | mailto:*) continue ;; esac
      target=${link%%#*}
      anchor=
      [ "$target" = "$link" ] || anchor=${link#*#}
      if [ -z "$target" ]; then target=$page; else target=$dir/$target; fi
      [ -e "$target" ] || { bad "${page#"$doc"/}: link $link: no such file"; continue; }
      if [ -n "$anchor" ]; then
        anchors "$target" | grep -qxF -- "$anchor" ||
          bad "${page#"$doc"/}: link $link: no heading with that anchor"
      fi
    done < <(sed -E 's/`[^`]*`//g' "$page" | grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\(//; s/\)$//')
  done
}

case $mode in
tree)
  checklinks "$arg"
  ;;
deb)
  deb=$arg
  # A directory: the package scripts/package.sh left there.
  [ ! -d "$deb" ] || deb=$(ls -t "$deb"/varlmon_*_*.deb 2>/dev/null | head -n 1 || true)
  [ -f "$deb" ] || { echo "no package $deb (scripts/package.sh builds it)"; exit 77; }
  command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }
  root=$(mktemp -d "${TMPDIR:-/tmp}/varlmon-docrefs.XXXXXX")
  trap 'rm -rf "$root"' EXIT
  dpkg-deb -x "$deb" "$root"
  doc=$root/usr/share/doc/varlmon
  checklinks "$doc"

  # A manual page NAME(S) as the package ships it.
  manfile() { echo "$root/usr/share/man/man$2/$1.$2.gz"; }
  for page in dravik.1 devsim.1 dravik.cfg.5 plovix.cfg.5 plovix.8 plovapi.8 varlmon-device.8; do
    [ -f "$(manfile "${page%.*}" "${page##*.}")" ] || bad "manual page $page is not shipped"
  done

  unit=$root/lib/systemd/system/dravik@.service
  [ -f "$unit" ] || bad "the unit dravik@.service is not shipped"
  for uri in $(sed -n 's/^Documentation=//p' "$unit" 2>/dev/null); do
    case $uri in
      file:*) [ -e "$root${uri#file:}" ] || bad "unit: Documentation=$uri is not in the package" ;;
      man:*)
        ref=${uri#man:}
        [ -f "$(manfile "${ref%(*}" "$(sed -E 's/.*\(([0-9]).*/\1/' <<<"$ref")")" ] ||
          bad "unit: Documentation=$uri is not in the package" ;;
      *) bad "unit: Documentation=$uri is neither a file nor a manual page" ;;
    esac
  done

  for gz in "$root"/usr/share/man/man[158]/*.gz; do
    name=$(basename "$gz" .gz)
    text=$(zcat "$gz")
    # SEE ALSO: each NAME(S) of the section, written .BR name (S) in the source.
    seealso=$(awk '/^\.SH/ { on = ($0 ~ /SEE ALSO/); next } on' <<<"$text")
    refs=$(grep -E '^\.BR [^ ]+ \([0-9]\)' <<<"$seealso" | sed -E 's/^\.BR ([^ ]+) \(([0-9])\).*/\1 \2/; s/\\-/-/g' || true)
    [ -n "$refs$(grep -E '^\.I ' <<<"$seealso" || true)" ] || bad "$name: SEE ALSO names nothing"
    while read -r ref sec; do
      [ -n "$ref" ] || continue
      [ -f "$(manfile "$ref" "$sec")" ] || bad "$name: SEE ALSO $ref($sec) is not in the package"
    done <<<"$refs"
    # Paths of the package: under /usr/share/doc/varlmon, /usr/lib/varlmon,
    # /usr/share/varlmon, /usr/bin, /usr/sbin, /lib/systemd, or a file of /etc/varlmon,
    # without a placeholder (NAME, N, XXXXXX), outside the examples (.EX ... .EE).
    paths=$(sed '/^\.EX/,/^\.EE/d; s/\\-/-/g; s/\\f[BIRP]//g' <<<"$text" |
      grep -oE '/(usr/share/doc/varlmon|usr/lib/varlmon|usr/share/varlmon|usr/bin|usr/sbin|lib/systemd|etc/varlmon)(/[A-Za-z0-9@._-]+)*/?' |
      sort -u || true)
    for p in $paths; do
      case $p in *NAME* | */N | */N/* | *XXXXXX*) continue ;; esac
      [ -e "$root$p" ] || [ -L "$root$p" ] || bad "$name: names $p, which is not in the package"
    done
  done
  ;;
*)
  echo "usage: docrefs.sh tree SOURCE-DIR | deb PACKAGE.deb" >&2
  exit 2
  ;;
esac
[ $fail -eq 0 ] || exit 1
echo "docrefs ($mode): every reference finds its target"
