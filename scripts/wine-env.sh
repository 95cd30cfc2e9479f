# Sourced by wine-run.sh and with-wine-prefix.sh: the environment Wine runs
# in for the tests, in the prefix HOTKEY_LISTER_WINEPREFIX names.
export WINEPREFIX="$HOTKEY_LISTER_WINEPREFIX"
export WINEDEBUG=-all
export WINEARCH=win64
# Wine makes the host's file names from Windows ones with the locale's
# character set: in the POSIX locale of a bare machine or a clean
# environment, a name outside ASCII cannot be made. C.UTF-8 is always there.
export LC_ALL=C.UTF-8
# No dialogs offering to install Mono or Gecko, and never a window.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
