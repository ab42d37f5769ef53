#!/bin/sh
# Installs Zentile for the current user under ~/.local; no administrator rights
# are needed, and this copy keeps itself up to date.
#   ./install.sh              install, or replace an earlier per-user install
#   ./install.sh --uninstall  remove it again (boards and sign-ins are kept)
# A ~/.local/bin/zentile that is not this install's own link (a wrapper script
# of the user's, say) is never replaced or removed.
set -eu
# A relative folder name must not be looked up in the caller's CDPATH.
unset CDPATH

say() { printf '%s\n' "$*"; }
die() {
  printf 'install.sh: %s\n' "$*" >&2
  exit 1
}

case ${HOME:-} in
  /*) ;;
  *) die "HOME must be set to an absolute path; it is \"${HOME:-}\"." ;;
esac

# Command substitution drops trailing newlines, so each result carries an x
# that is cut off again: a folder name may end in a newline.
here=$(dirname -- "$0" && echo x)
here=${here%??}
here=$(cd -- "$here" && pwd && echo x)
here=${here%??}
prefix="$HOME/.local"
data_home="${XDG_DATA_HOME:-}"
case $data_home in
  /*) ;;
  *) data_home="$prefix/share" ;; # relative or unset: the XDG default
esac
app_dir="$prefix/lib/zentile"
program="$app_dir/zentile"
bin_link="$prefix/bin/zentile"
app_id=com.zentile.app
icon_sizes="32x32 128x128 256x256"

refresh_caches() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$data_home/applications" 2>/dev/null || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data_home/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" 2>/dev/null || true
  fi
}

# True when ~/.local/bin/zentile is a symbolic link to this install's program,
# also when that program is already gone.
is_own_link() {
  [ -L "$bin_link" ] || return 1
  [ "$bin_link" -ef "$program" ] && return 0
  target=$(readlink -- "$bin_link" && echo x) || return 1
  [ "${target%??}" = "$program" ]
}

if [ "${1:-}" = "--uninstall" ]; then
  if is_own_link; then
    rm -f -- "$bin_link"
  elif [ -e "$bin_link" ] || [ -L "$bin_link" ]; then
    say "$bin_link is not a link to this install, so it is left as it is."
  fi
  rm -rf -- "$app_dir"
  rm -f -- "$data_home/applications/$app_id.desktop" "$data_home/metainfo/$app_id.metainfo.xml"
  for size in $icon_sizes; do
    rm -f -- "$data_home/icons/hicolor/$size/apps/$app_id.png"
  done
  refresh_caches
  say "Zentile is uninstalled. Your boards and sign-ins are still in $data_home/$app_id."
  exit 0
fi
if [ $# -gt 0 ]; then
  printf 'usage: %s [--uninstall]\n' "$0" >&2
  exit 2
fi

if [ ! -x "$here/bin/zentile" ]; then
  die "$here/bin/zentile is missing; run install.sh from the unpacked archive."
fi

# The menu entry names the program by its full path. GLib expands % field codes
# in the Exec key before it splits it, yet looks for the program under the
# unexpanded path, so neither "%" nor "%%" starts it: such a path is refused
# before anything is changed. Other control characters than newline,
# tab and carriage return, and text that is not UTF-8, cannot be written in a
# desktop file at all.
control_chars=$(printf '\001\002\003\004\005\006\007\010\013\014\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037\177')
case $program in
  *%*)
    die "cannot install into $app_dir: the application menu cannot start a program whose path contains \"%\". Nothing was installed." ;;
  *["$control_chars"]*)
    die "cannot install into $app_dir: a menu entry cannot name a path with control characters. Nothing was installed." ;;
esac
if command -v iconv >/dev/null 2>&1 && ! printf '%s' "$program" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
  die "cannot install into $app_dir: a menu entry can only name a path that is UTF-8 text. Nothing was installed."
fi

missing=$(ldd "$here/bin/zentile" 2>/dev/null | awk '/not found/ { printf "%s%s", sep, $1; sep = " " }')
# The updater opens libcurl when it first downloads, so ldd does not name it:
# the linker's cache is asked instead, where there is one to ask.
ldconfig=$(command -v ldconfig || true)
[ -n "$ldconfig" ] || [ ! -x /sbin/ldconfig ] || ldconfig=/sbin/ldconfig
if [ -n "$ldconfig" ] && ! "$ldconfig" -p 2>/dev/null | grep -q 'libcurl\.so\.4 '; then
  missing="${missing:+$missing }libcurl.so.4"
fi
if [ -n "$missing" ]; then
  printf 'install.sh: these system libraries are missing: %s\n' "$missing" >&2
  echo "On Debian or Ubuntu install them with: sudo apt install libwebkit2gtk-4.1-0 libcurl4 libsodium23" >&2
  exit 1
fi

# The program: copied next to itself, then renamed into place in one step.
mkdir -p -- "$app_dir"
cp -- "$here/bin/zentile" "$app_dir/.zentile.new"
chmod 755 -- "$app_dir/.zentile.new"
mv -f -- "$app_dir/.zentile.new" "$program"

# The command-line link: made where nothing is, renewed where it is already
# ours, and anything else there is the user's and stays.
run_as="$bin_link"
if [ ! -e "$bin_link" ] && [ ! -L "$bin_link" ]; then
  mkdir -p -- "$prefix/bin" && ln -s -- "$program" "$bin_link" \
    || { run_as="$program"; say "install.sh: could not make the link $bin_link." >&2; }
elif is_own_link; then
  ln -sfn -- "$program" "$bin_link" \
    || { run_as="$program"; say "install.sh: could not renew the link $bin_link." >&2; }
else
  run_as="$program"
  say "install.sh: $bin_link is not a link to this install, so it is left as it is." >&2
fi

# Launcher: the menu entry starts this copy by its full path, quoted for the
# Exec key: inside double quotes \ " ` $ take a backslash, and the desktop
# file's own string escapes then double every backslash and write newline, tab
# and carriage return as \n \t \r.
exec_path=$(ZT_PROGRAM="$program" awk 'BEGIN {
  s = ENVIRON["ZT_PROGRAM"]
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (c == "\\") c = "\\\\\\\\"
    else if (c == "\"" || c == "`" || c == "$") c = "\\\\" c
    else if (c == "\n") c = "\\n"
    else if (c == "\t") c = "\\t"
    else if (c == "\r") c = "\\r"
    printf "%s", c
  }
}')
mkdir -p -- "$data_home/applications"
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    Exec=zentile) printf 'Exec="%s"\n' "$exec_path" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/share/applications/$app_id.desktop" >"$data_home/applications/$app_id.desktop"
mkdir -p -- "$data_home/metainfo"
cp -- "$here/share/metainfo/$app_id.metainfo.xml" "$data_home/metainfo/"
for size in $icon_sizes; do
  mkdir -p -- "$data_home/icons/hicolor/$size/apps"
  cp -- "$here/share/icons/hicolor/$size/apps/$app_id.png" "$data_home/icons/hicolor/$size/apps/"
done
refresh_caches

say "Zentile is installed in $app_dir."
say "Start it from your desktop's application menu, or run: $run_as"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) [ "$run_as" = "$program" ] || say "($prefix/bin is not on your PATH; the menu entry works all the same.)" ;;
esac
