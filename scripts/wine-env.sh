#!/usr/bin/env bash
# Runs the win64 build's programs under wine64 on a virtual display.
#
#   scripts/wine-env.sh start          prefix (created on first use), Xvfb, wineserver
#   scripts/wine-env.sh run EXE ARGS   runs one program there, exit code passed back
#   scripts/wine-env.sh stop           ends the wineserver and Xvfb that start began
#   scripts/wine-env.sh env            prints the variables the other commands use
#
# The build folder defaults to build/win64 (QV_WINE_BUILD_DIR overrides it);
# the prefix is <build>/wineprefix and the state of a started environment is
# kept in <build>/wine-env.sh.env. With QV_WINE_OWNER set, start records that
# owner when it starts the environment, and stop only stops an environment
# that owner started (so a test run leaves a developer's environment alone).
# Every wait has a time limit and nothing reads from the terminal, so the
# script is safe under CI=true without input.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QV_WINE_BUILD_DIR:-$root/build/win64}"
prefix="$build/wineprefix"
envfile="$build/wine-env.sh.env"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
# Code page 932 for the programs (Shift-JIS file names and texts). The locale
# need not exist on the Linux side; only wine reads it.
locale="${QV_WINE_LOCALE:-ja_JP.UTF-8}"
run_timeout="${QV_WINE_RUN_TIMEOUT:-300}"

log() { echo "wine-env: $*" >&2; }

# Prints the first display number in 90..189 with neither a lock file nor a socket.
free_display() {
  local n
  for n in $(seq 90 189); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

# Starts Xvfb and waits (at most 10 s) for its socket. Prints "display pid".
start_xvfb() {
  local tries n pid i
  for tries in 1 2 3 4 5; do
    n="$(free_display)" || { log "no free X display"; return 1; }
    Xvfb ":$n" -screen 0 1280x1024x24 +extension GLX -nolisten tcp >"$build/xvfb.log" 2>&1 </dev/null &
    pid=$!
    for i in $(seq 1 100); do
      if [ -S "/tmp/.X11-unix/X$n" ]; then
        echo "$n $pid"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break  # lost a race for the display: try the next one
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  log "Xvfb did not start (see $build/xvfb.log)"
  return 1
}

# True when pid is alive and its program is the named one.
alive_as() {
  local pid="$1" name="$2"
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "$name"
}

cmd_start() {
  mkdir -p "$build"
  if [ -f "$envfile" ]; then
    # shellcheck disable=SC1090
    . "$envfile"
    if alive_as "${QV_XVFB_PID:-}" Xvfb; then
      log "already started (DISPLAY=$DISPLAY)"
      return 0
    fi
    rm -f "$envfile"
  fi

  # wine's DirectSound needs an ALSA default device; on a machine without a
  # sound card a null device makes DirectSoundCreate succeed. An existing
  # configuration is never replaced.
  if [ ! -e "$HOME/.asoundrc" ]; then
    printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
    log "wrote $HOME/.asoundrc (ALSA null device)"
  fi

  # Without the Linux locale wine still answers code page 932, but it then
  # reads and writes Unix file names as ASCII and every Japanese file name
  # comes out garbled; with it, a UTF-8 name on disk is a Shift-JIS name to
  # the programs. The locale data is in Debian's "locales" package.
  if ! locale -a 2>/dev/null | grep -qix "$(echo "$locale" | sed 's/UTF-8/utf8/I')"; then
    if command -v localedef >/dev/null && [ -d "/usr/share/i18n/locales" ]; then
      log "generating the locale $locale"
      timeout 120 localedef -i "${locale%%.*}" -f UTF-8 "$locale" >/dev/null 2>&1 ||
        log "could not generate $locale: Japanese file names will be garbled"
    else
      log "locale $locale missing and cannot be generated: Japanese file names will be garbled"
    fi
  fi

  local xv display xpid
  xv="$(start_xvfb)" || return 1
  display="${xv% *}"
  xpid="${xv#* }"

  export WINEPREFIX="$prefix" WINEDEBUG=-all DISPLAY=":$display"
  # No Mono or Gecko installer dialogs: nothing here needs them.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  local t0 t1
  t0=$(date +%s%N)
  mkdir -p "$prefix"
  # A persistent server spares every later run the server start-up.
  timeout 30 "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  # wineboot also starts the prefix's services (services.exe, rpcss, ...),
  # which live on with the persistent server. Started here, their output goes
  # to the log; started by the first program instead, they would hold that
  # program's output pipe open and the caller would wait for it forever.
  local boot=()
  if [ ! -f "$prefix/system.reg" ]; then
    log "creating the prefix $prefix"
    boot=(-i)
  fi
  if ! timeout 180 env LC_ALL="$locale" "$wine" wineboot "${boot[@]}" </dev/null >"$build/wineboot.log" 2>&1; then
    log "wineboot failed or timed out (see $build/wineboot.log)"
    timeout 30 "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    kill "$xpid" 2>/dev/null || true
    return 1
  fi
  t1=$(date +%s%N)

  cat >"$envfile" <<ENV
export WINEPREFIX='$prefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree=;mshtml='
export DISPLAY=':$display'
QV_XVFB_PID='$xpid'
QV_WINE_LC_ALL='$locale'
QV_STARTED_BY='${QV_WINE_OWNER:-}'
ENV
  log "started: DISPLAY=:$display, prefix ready in $(( (t1 - t0) / 1000000 )) ms"
}

load_env() {
  if [ ! -f "$envfile" ]; then
    log "not started: run '$0 start' first"
    exit 2
  fi
  # shellcheck disable=SC1090
  . "$envfile"
}

cmd_stop() {
  if [ ! -f "$envfile" ]; then
    log "nothing to stop"
    return 0
  fi
  local owner="${QV_WINE_OWNER:-}"
  load_env
  if [ -n "$owner" ] && [ "$owner" != "${QV_STARTED_BY:-}" ]; then
    log "left running: not started by $owner"
    return 0
  fi
  timeout 30 "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  if alive_as "${QV_XVFB_PID:-}" Xvfb; then
    kill "$QV_XVFB_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 50); do
      alive_as "$QV_XVFB_PID" Xvfb || break
      sleep 0.1
    done
    alive_as "$QV_XVFB_PID" Xvfb && kill -9 "$QV_XVFB_PID" 2>/dev/null || true
  fi
  rm -f "$envfile"
  log "stopped"
}

cmd_run() {
  [ $# -ge 1 ] || { log "usage: $0 run EXE [ARGS...]"; exit 2; }
  load_env
  timeout "$run_timeout" env LC_ALL="$QV_WINE_LC_ALL" WINEDEBUG=-all "$wine" "$@"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  run) shift; cmd_run "$@" ;;
  env) load_env; cat "$envfile" ;;
  *) echo "usage: $0 start|stop|run EXE [ARGS...]|env" >&2; exit 2 ;;
esac
