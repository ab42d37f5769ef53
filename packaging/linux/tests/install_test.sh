#!/usr/bin/env bash
# Runs install.sh from a stand-in archive (the real launcher template, dummy
# icons and a fake program that records the path it was started by) into
# temporary homes; no build is needed. Checks that:
#   - the installed menu entry starts the program through `gio launch` for
#     install paths full of characters that need quoting, and a path that no
#     menu entry can start is refused before anything is changed;
#   - a ~/.local/bin/zentile that is not the installer's own link is left as it
#     is by install and uninstall, while the rest of the install completes;
#   - an archive folder with an awkward name is found, whatever CDPATH says,
#     and relative HOME or XDG_DATA_HOME never write into the current folder;
#   - a system without libcurl (which the program opens when it first
#     downloads) is refused before anything is changed.
# Needs gio (libglib2.0-bin) and desktop-file-validate (desktop-file-utils).
#   packaging/linux/tests/install_test.sh
set -euo pipefail
linux=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in gio desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "install_test: $tool is missing" >&2; exit 1; }
done

failures=0
checks=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}

app_id=com.zentile.app
started=$work/started

# An unpacked archive in $1 with the install.sh under test.
make_archive() {
  local dir=$1 size
  mkdir -p "$dir/bin" "$dir/share/applications" "$dir/share/metainfo"
  cp "$linux/install.sh" "$dir/"
  cp "$linux/$app_id.desktop" "$dir/share/applications/"
  cp "$linux/$app_id.metainfo.xml" "$dir/share/metainfo/"
  for size in 32x32 128x128 256x256; do
    mkdir -p "$dir/share/icons/hicolor/$size/apps"
    printf 'icon %s' "$size" >"$dir/share/icons/hicolor/$size/apps/$app_id.png"
  done
  # Written in one rename, so a reader never sees half of it.
  cat >"$dir/bin/zentile" <<'EOF'
#!/bin/sh
printf '%s' "$0" >"$ZT_STARTED.tmp" && mv "$ZT_STARTED.tmp" "$ZT_STARTED"
EOF
  chmod 755 "$dir/bin/zentile"
}
archive=$work/archive
make_archive "$archive"

# run_install HOME [ARG]: install.sh from $archive with that HOME; its output in
# $work/out and $work/err, its exit status returned.
run_install() {
  local home=$1
  shift
  (cd "$archive" && HOME=$home XDG_DATA_HOME= ./install.sh "$@") >"$work/out" 2>"$work/err"
}

# True when `gio launch DESKTOP_FILE` starts the program at exactly PATH.
gio_starts() {
  local desktop=$1 path=$2 deadline=$((SECONDS + 10))
  rm -f "$started"
  ZT_STARTED=$started gio launch "$desktop" 2>>"$work/gio.err" || return 1
  until [[ -e $started ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
  [[ $(<"$started") == "$path" ]]
}

# --- The menu entry starts the installed program ------------------------------
# Each name becomes a home folder, so it is part of the program's path.
homes=(
  "plain"
  "spaces and ~#;&|<>*?()[]{}!="
  $'back\\slash \\\\two "double" \'single\' $HOME ${x} `tick` \\n'
  $'new\nline\ttab\rreturn and a trailing newline\n'
  "Zoë ñ 日本語"
)
for shell in sh bash; do
  for i in "${!homes[@]}"; do
    home=$work/$shell-$i/${homes[$i]}
    program=$home/.local/lib/zentile/zentile
    desktop=$home/.local/share/applications/$app_id.desktop
    label=$(printf '%q' "${homes[$i]}")
    mkdir -p "$home"
    if ! (cd "$archive" && HOME=$home XDG_DATA_HOME= "$shell" ./install.sh) >"$work/out" 2>"$work/err"; then
      fail "$shell install.sh with HOME $label failed: $(<"$work/err")"
      continue
    fi
    check "$shell: no program installed for HOME $label" test -x "$program"
    check "$shell: the launcher for HOME $label is not valid" desktop-file-validate "$desktop"
    check "$shell: gio launch does not start $label's program" gio_starts "$desktop" "$program"
  done
done

# --- Paths that no menu entry can start are refused ---------------------------
refused=(
  "50%" '"%"'
  "a %f field code" '"%"'
  $'bell\a' "control characters"
  $'latin-1 \xe9' "UTF-8"
)
for ((i = 0; i < ${#refused[@]}; i += 2)); do
  home=$work/refused-$i/${refused[$i]}
  label=$(printf '%q' "${refused[$i]}")
  mkdir -p "$home"
  if run_install "$home"; then
    fail "install.sh accepted HOME $label"
  else
    check "the refusal for HOME $label does not say why: $(<"$work/err")" \
      grep -qF -- "${refused[$((i + 1))]}" "$work/err"
  fi
  check "install.sh left files in HOME $label" test ! -e "$home/.local"
done

# --- A missing libcurl is named before anything is changed ---------------------
# The program opens it at its first download, so ldd cannot name it; a linker
# cache that lacks it refuses the install.
mkdir -p "$work/no-curl/bin" "$work/no-curl/home"
printf '#!/bin/sh\nprintf "1 libs found in cache\\n\\tlibc.so.6 (libc6,x86-64) => /lib/libc.so.6\\n"\n' \
  >"$work/no-curl/bin/ldconfig"
chmod 755 "$work/no-curl/bin/ldconfig"
if (cd "$archive" && PATH=$work/no-curl/bin:$PATH HOME=$work/no-curl/home XDG_DATA_HOME= ./install.sh) \
  >"$work/out" 2>"$work/err"; then
  fail "install.sh accepted a system without libcurl"
else
  check "the refusal does not name libcurl: $(<"$work/err")" grep -qF "missing: libcurl.so.4" "$work/err"
fi
check "install.sh left files without libcurl" test ! -e "$work/no-curl/home/.local"

# The refusal of % stands only while no quoting of it starts the program: with
# "%%" GLib looks for a file named with both and refuses the entry, and a bare
# "%/" is expanded away, which starts the program at 50zentile instead.
home=$work/glib/50%
mkdir -p "$home"
cp "$archive/bin/zentile" "$home/zentile"
cp "$archive/bin/zentile" "$work/glib/50zentile"
for exec_value in "\"$home/zentile\"" "\"$work/glib/50%%/zentile\""; do
  printf '[Desktop Entry]\nType=Application\nName=Probe\nExec=%s\n' "$exec_value" >"$work/probe.desktop"
  if gio_starts "$work/probe.desktop" "$home/zentile"; then
    fail "gio launch starts Exec=$exec_value; install.sh can quote % as %% instead of refusing it"
  fi
  checks=$((checks + 1))
done

# --- ~/.local/bin/zentile: only the installer's own link is touched ----------
# What is at PATH, as text: type, then contents, link target or listing.
describe() {
  local path=$1
  if [[ -L $path ]]; then
    printf 'link to %s' "$(readlink -- "$path")"
  elif [[ -d $path ]]; then
    printf 'folder of %s' "$(ls -A -- "$path")"
  elif [[ -f $path ]]; then
    printf 'file, mode %s: %s' "$(stat -c %a -- "$path")" "$(<"$path")"
  elif [[ -e $path ]]; then
    printf 'something'
  else
    printf 'nothing'
  fi
}

# Row: the name of a case, then whose the thing at ~/.local/bin/zentile is
# afterwards (own: the installer's link, removed by --uninstall; user: left as
# it was by both).
bin_cases=(
  missing own
  own-link own
  own-link-dangling own
  user-script user
  user-link user
  user-link-dangling user
  user-folder user
)
for ((i = 0; i < ${#bin_cases[@]}; i += 2)); do
  case_name=${bin_cases[$i]} owner=${bin_cases[$((i + 1))]}
  home=$work/bin-$case_name/home
  program=$home/.local/lib/zentile/zentile
  link=$home/.local/bin/zentile
  mkdir -p "$home/.local/bin" "$home/elsewhere"
  case $case_name in
    own-link) run_install "$home" || fail "$case_name: the first install failed" ;;
    own-link-dangling) ln -s "$program" "$link" ;;
    user-script)
      printf '#!/bin/sh\nexec env MY_FLAG=1 "$HOME/.local/lib/zentile/zentile" "$@"\n' >"$link"
      chmod 700 "$link"
      ;;
    user-link)
      printf '#!/bin/sh\n' >"$home/elsewhere/zentile"
      ln -s "$home/elsewhere/zentile" "$link"
      ;;
    user-link-dangling) ln -s "$home/elsewhere/gone" "$link" ;;
    user-folder) mkdir "$link" && touch "$link/notes" ;;
  esac
  before=$(describe "$link")
  if ! run_install "$home"; then
    fail "$case_name: install.sh failed: $(<"$work/err")"
    continue
  fi
  check "$case_name: the program was not installed" test -x "$program"
  check "$case_name: the launcher was not installed" test -f "$home/.local/share/applications/$app_id.desktop"
  check "$case_name: the icons were not installed" test -f "$home/.local/share/icons/hicolor/256x256/apps/$app_id.png"
  if [[ $owner == own ]]; then
    check "$case_name: ~/.local/bin/zentile is $(describe "$link"), not a link to the program" \
      test "$(describe "$link")" == "link to $program"
    check "$case_name: install.sh does not name the link to run" grep -qF "or run: $link" "$work/out"
  else
    check "$case_name: install.sh changed ~/.local/bin/zentile from $before to $(describe "$link")" \
      test "$(describe "$link")" == "$before"
    check "$case_name: install.sh did not say that it left ~/.local/bin/zentile alone" \
      grep -qF "$link is not a link to this install" "$work/err"
    check "$case_name: install.sh does not name the program to run" grep -qF "or run: $program" "$work/out"
  fi
  if ! run_install "$home" --uninstall; then
    fail "$case_name: install.sh --uninstall failed: $(<"$work/err")"
    continue
  fi
  check "$case_name: --uninstall left the program" test ! -e "$home/.local/lib/zentile"
  if [[ $owner == own ]]; then
    check "$case_name: --uninstall left its link" test ! -L "$link"
  else
    check "$case_name: --uninstall changed ~/.local/bin/zentile from $before to $(describe "$link")" \
      test "$(describe "$link")" == "$before"
  fi
done

# --- Relative paths from the environment ------------------------------------
# A relative HOME is refused, and a relative XDG_DATA_HOME is ignored as the
# XDG rules say; neither may write into the folder install.sh was started from.
if (cd "$archive" && HOME=relative-home ./install.sh) >"$work/out" 2>"$work/err"; then
  fail "install.sh accepted a relative HOME"
else
  check "the refusal of a relative HOME does not say why: $(<"$work/err")" grep -qF "absolute" "$work/err"
fi
check "install.sh wrote into the archive for a relative HOME" test ! -e "$archive/relative-home"
home=$work/relative-data/home
mkdir -p "$home"
if (cd "$archive" && HOME=$home XDG_DATA_HOME=relative-data ./install.sh) >"$work/out" 2>"$work/err"; then
  check "a relative XDG_DATA_HOME was not replaced by ~/.local/share" \
    test -f "$home/.local/share/applications/$app_id.desktop"
else
  fail "install.sh with a relative XDG_DATA_HOME failed: $(<"$work/err")"
fi
check "install.sh wrote into the archive for a relative XDG_DATA_HOME" test ! -e "$archive/relative-data"

# --- The archive's own folder -------------------------------------------------
# Started the way the README says (a relative path without ./), from a folder
# whose name needs quoting and ends in a newline, with a CDPATH that offers a
# decoy folder of the same name.
folder=$'zentile "1.0" $x \\ \n'
mkdir -p "$work/unpacked" "$work/decoy/$folder"
make_archive "$work/unpacked/$folder"
home=$work/folder-home
mkdir -p "$home"
if (cd "$work/unpacked" && HOME=$home XDG_DATA_HOME= CDPATH=$work/decoy "$folder/install.sh") >"$work/out" 2>"$work/err"; then
  check "install.sh from an awkward folder did not install the program" \
    cmp -s "$work/unpacked/$folder/bin/zentile" "$home/.local/lib/zentile/zentile"
else
  fail "install.sh from an awkward folder failed: $(<"$work/err")"
fi

if ((failures)); then
  echo "install_test: $failures of $checks checks failed" >&2
  exit 1
fi
echo "ok: install.sh, $checks checks"
