#!/bin/sh
# Installs Zentile for the current user under ~/.local; no administrator rights
# are needed, and this copy keeps itself up to date.
#   ./install.sh              install, or replace an earlier per-user install
#   ./install.sh --uninstall  remove it again (boards and sign-ins are kept)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
prefix="$HOME/.local"
data_home="${XDG_DATA_HOME:-$prefix/share}"
app_dir="$prefix/lib/zentile"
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

if [ "${1:-}" = "--uninstall" ]; then
  if [ -L "$bin_link" ] && [ "$(readlink "$bin_link")" = "$app_dir/zentile" ]; then
    rm -f "$bin_link"
  fi
  rm -rf "$app_dir"
  rm -f "$data_home/applications/$app_id.desktop" "$data_home/metainfo/$app_id.metainfo.xml"
  for size in $icon_sizes; do
    rm -f "$data_home/icons/hicolor/$size/apps/$app_id.png"
  done
  refresh_caches
  echo "Zentile is uninstalled. Your boards and sign-ins are still in $data_home/$app_id."
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "usage: $0 [--uninstall]" >&2
  exit 2
fi

if [ ! -x "$here/bin/zentile" ]; then
  echo "install.sh: $here/bin/zentile is missing; run install.sh from the unpacked archive." >&2
  exit 1
fi
missing=$(ldd "$here/bin/zentile" 2>/dev/null | awk '/not found/ { print $1 }')
if [ -n "$missing" ]; then
  echo "install.sh: these system libraries are missing: $(echo $missing)" >&2
  echo "On Debian or Ubuntu install them with: sudo apt install libwebkit2gtk-4.1-0 libcurl4 libsodium23" >&2
  exit 1
fi

# The program: copied next to itself, then renamed into place in one step.
mkdir -p "$app_dir" "$prefix/bin"
cp "$here/bin/zentile" "$app_dir/.zentile.new"
chmod 755 "$app_dir/.zentile.new"
mv -f "$app_dir/.zentile.new" "$app_dir/zentile"
ln -sfn "$app_dir/zentile" "$bin_link"

# Launcher: the menu entry starts this copy by its full path.
mkdir -p "$data_home/applications"
# Quoted as desktop files want it: \ becomes \\\\, and " ` $ get \\ in front.
exec_path=$(printf '%s' "$app_dir/zentile" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g')
while IFS= read -r line; do
  case "$line" in
    Exec=zentile) printf 'Exec="%s"\n' "$exec_path" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/share/applications/$app_id.desktop" >"$data_home/applications/$app_id.desktop"
mkdir -p "$data_home/metainfo"
cp "$here/share/metainfo/$app_id.metainfo.xml" "$data_home/metainfo/"
for size in $icon_sizes; do
  mkdir -p "$data_home/icons/hicolor/$size/apps"
  cp "$here/share/icons/hicolor/$size/apps/$app_id.png" "$data_home/icons/hicolor/$size/apps/"
done
refresh_caches

echo "Zentile is installed in $app_dir."
echo "Start it from your desktop's application menu, or run: $bin_link"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "($prefix/bin is not on your PATH; the menu entry works all the same.)" ;;
esac
