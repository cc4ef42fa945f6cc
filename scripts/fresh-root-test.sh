#!/usr/bin/env bash
# Runs the README's commands the way a newcomer would: in a brand-new Debian 12
# root that holds nothing but a minimal system and the committed checkout.
#
#   scripts/fresh-root-test.sh [STEP...]   STEP is demo or test-all (default: test-all)
#
# 1. debootstrap (installed on this machine first if missing) builds bookworm,
#    minbase variant, from this machine's Debian mirror. The root gets this
#    machine's Debian apt sources and no others.
# 2. `git archive HEAD` of this checkout is unpacked into /root/quvine there;
#    uncommitted changes are not part of the run.
# 3. proc, sys, dev (with dev/pts and a fresh dev/shm) and the X socket folder
#    are mounted (the X sockets are shared so that a virtual display started
#    inside never takes a display number already used outside).
# 4. Each STEP runs there as `bash scripts/STEP.sh`, as root, in order; the
#    first failure ends the run with its exit status.
#
# The mounts are made in a private mount namespace, so the rest of the machine
# never sees them and they end with the run even if it is killed; the exit
# trap also ends what the steps left running inside and unmounts everything
# it mounted. A root left by an interrupted run is cleaned up (processes
# ended, unmounted, checked with findmnt) before it is removed and rebuilt.
#
# Environment:
#   QV_FRESH_ROOT          where the root is built (default /var/tmp/quvine-fresh-root)
#   QV_FRESH_ROOT_KEEP=1   keep the root after the run (default: removed)
#   QV_FRESH_ROOT_REV      the commit whose files are tested (default HEAD)
#   QV_FRESH_ROOT_MINUTES  time limit of the whole run (default 80); a run over
#                          it is stopped and cleaned up
#   CI, QV_FUZZ_SECONDS, QV_DEMO_SECONDS, QV_SKIP_WINDOWS and the proxy
#   variables are passed on to the steps.
# Must run as root.
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rootfs="${QV_FRESH_ROOT:-/var/tmp/quvine-fresh-root}"
rootfs="${rootfs%/}"
rev="${QV_FRESH_ROOT_REV:-HEAD}"
suite=bookworm
limit=$(( ${QV_FRESH_ROOT_MINUTES:-80} * 60 ))
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(test-all)

log() { printf '\n==== fresh root: %s (%s)\n' "$*" "$(date +%H:%M:%S)"; }
fail() { echo "fresh-root-test: $*" >&2; exit 1; }

for step in "${steps[@]}"; do
  case "$step" in
    demo | test-all) ;;
    *) echo "usage: $0 [demo|test-all]..." >&2; exit 2 ;;
  esac
done
[ "$(id -u)" = 0 ] || fail "must run as root (debootstrap, chroot and mounts need it)"
case "$rootfs" in
  /?*/?*) ;;
  *) fail "QV_FRESH_ROOT must be an absolute path at least two levels deep, not '$rootfs'" ;;
esac

# Processes whose root directory is the fresh root: what the steps started.
processes_inside() {
  find /proc -mindepth 2 -maxdepth 2 -name root -lname "$rootfs" 2>/dev/null | cut -d/ -f3 || true
}

end_processes_inside() {
  local pids i
  pids="$(processes_inside)"
  [ -n "$pids" ] || return 0
  echo "fresh-root-test: ending processes left in the root: ${pids//$'\n'/ }" >&2
  kill -TERM $pids 2>/dev/null || true
  for i in $(seq 1 50); do
    pids="$(processes_inside)"
    [ -n "$pids" ] || return 0
    sleep 0.1
  done
  kill -KILL $pids 2>/dev/null || true
  sleep 0.5
}

# Mount points at or below the root, deepest first.
mounts_inside() {
  findmnt -rn -o TARGET | awk -v r="$rootfs" '$0 == r || index($0, r "/") == 1' | sort -r
}

# Unmounts whatever is mounted in the root and removes it; refuses to remove
# anything while a mount is left.
remove_root() {
  local m left
  end_processes_inside
  for m in $(mounts_inside); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  left="$(mounts_inside)"
  if [ -n "$left" ]; then
    echo "fresh-root-test: still mounted, $rootfs left in place:" $left >&2
    return 1
  fi
  [ -e "$rootfs" ] || return 0
  rm -rf --one-file-system "$rootfs"
}

if [ -z "${QV_FRESH_ROOT_NAMESPACE:-}" ]; then
  # One run per root at a time: the lock is held until the run ends.
  mkdir -p "$(dirname "$rootfs")"
  exec 8>"$rootfs.lock"
  flock -n 8 || fail "another run is using $rootfs (lock $rootfs.lock)"
  if [ -e "$rootfs" ]; then
    log "removing the root left by an earlier run"
    remove_root || fail "cannot clean up the earlier root $rootfs"
  fi
  command -v unshare >/dev/null || fail "unshare not found (util-linux)"
  export QV_FRESH_ROOT_NAMESPACE=1
  exec unshare --mount --propagation private -- bash "${BASH_SOURCE[0]}" "$@"
fi

# ---- inside the private mount namespace ---------------------------------------------
start=$SECONDS
phases=()
phase_start=$SECONDS
phase_end() { phases+=("$(printf '%-28s %4ds' "$1" $((SECONDS - phase_start)))"); phase_start=$SECONDS; }

# A PID and every process below it.
tree_of() {
  local c
  echo "$1"
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree_of "$c"; done
}

# Long commands run in the background (see run_job), so that a signal reaches
# the trap at once and not only after the command; the trap ends them.
job=""
run_job() {
  "$@" &
  job=$!
  local rc=0
  wait "$job" || rc=$?
  job=""
  return $rc
}

mounted=()
exec 3>&1 4>&2  # the trap reports here even when it fires inside a redirected job
cleanup() {
  local rc=$? i
  trap - EXIT INT TERM HUP
  set +e
  exec 1>&3 2>&4
  if [ -n "$job" ] && kill -0 "$job" 2>/dev/null; then
    # shellcheck disable=SC2046  # one PID per word
    kill -TERM $(tree_of "$job") 2>/dev/null
    for i in $(seq 1 100); do kill -0 "$job" 2>/dev/null || break; sleep 0.1; done
    # shellcheck disable=SC2046
    kill -KILL $(tree_of "$job") 2>/dev/null
  fi
  end_processes_inside
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
  done
  if [ -n "$(mounts_inside)" ]; then
    echo "fresh-root-test: still mounted: $(mounts_inside | tr '\n' ' ')" >&2
    [ $rc -ne 0 ] || rc=1
  elif [ "${QV_FRESH_ROOT_KEEP:-0}" = 1 ]; then
    echo "fresh-root-test: root kept in $rootfs" >&2
  else
    rm -rf --one-file-system "$rootfs"
  fi
  if [ ${#phases[@]} -gt 0 ]; then
    echo
    echo "fresh root: time per phase"
    printf '  %s\n' "${phases[@]}"
    printf '  %-28s %4ds\n' total $((SECONDS - start))
  fi
  echo "fresh-root-test: exit status $rc"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target="$rootfs$1"
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

# The Debian mirror of this machine: the first URI of the apt source that
# carries the suite itself.
debian_sources=/etc/apt/sources.list.d/debian.sources
mirror=""
if [ -f "$debian_sources" ]; then
  mirror="$(awk -v suite="$suite" '
    function check() { if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && mirror == "") mirror = uris }
    /^[ \t]*$/ { check(); types = suites = uris = ""; next }
    /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
    /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
    /^URIs:/ { sub(/^URIs:[ \t]*/, ""); split($0, u, /[ \t]+/); uris = u[1] }
    END { check(); print mirror }' "$debian_sources")"
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror="$(awk -v suite="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++; if ($(i + 1) == suite) { print $i; exit } }' /etc/apt/sources.list)"
fi
[ -n "$mirror" ] || fail "no Debian $suite source found in $debian_sources or /etc/apt/sources.list"

log "tools on this machine"
export DEBIAN_FRONTEND=noninteractive
if ! command -v debootstrap >/dev/null; then
  echo "installing debootstrap"
  # Other sources of this machine may be unreachable; only the install's result counts.
  apt-get update -qq || echo "fresh-root-test: apt-get update reported errors; trying the install anyway" >&2
  apt-get install -y -qq --no-install-recommends debootstrap wget ||
    fail "cannot install debootstrap on this machine: is the Debian mirror $mirror reachable? No fallback is tried."
fi
for tool in debootstrap wget chroot findmnt git tar; do
  command -v "$tool" >/dev/null || fail "$tool not found on this machine"
done
# The commit is fixed now: the checkout may move on while the root is built.
commit="$(git -C "$src" rev-parse --verify -q "$rev^{commit}")" || fail "$rev is not a commit of $src"
if ! wget -q --tries=3 --timeout=30 -O /dev/null "$mirror/dists/$suite/InRelease"; then
  fail "cannot reach the Debian package mirror $mirror ($mirror/dists/$suite/InRelease): a fresh root cannot be built, and no fallback is tried."
fi
phase_end "tools on this machine"

log "debootstrap --variant=minbase $suite $rootfs $mirror"
mkdir -p "$rootfs"
if ! run_job debootstrap --variant=minbase "$suite" "$rootfs" "$mirror" >"$rootfs.debootstrap.log" 2>&1; then
  tail -n 30 "$rootfs.debootstrap.log" >&2
  fail "debootstrap failed (full log: $rootfs.debootstrap.log)"
fi
rm -f "$rootfs.debootstrap.log"
phase_end "debootstrap"

log "apt sources, checkout, mounts"
# Only the Debian sources: deb-src entries are added by scripts/install-packages.sh itself.
rm -f "$rootfs/etc/apt/sources.list"
if [ -f "$debian_sources" ]; then
  cp "$debian_sources" "$rootfs/etc/apt/sources.list.d/debian.sources"
else
  printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" "$suite" "$suite" >"$rootfs/etc/apt/sources.list.d/debian.sources"
fi
cp -L /etc/resolv.conf "$rootfs/etc/resolv.conf"
# No service a package installs is started inside the root: it would outlive the run.
printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
chmod 755 "$rootfs/usr/sbin/policy-rc.d"

[ "$rev" != HEAD ] || [ -z "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ] ||
  echo "fresh-root-test: uncommitted changes in $src are not part of this run (git archive HEAD)" >&2
mkdir -p "$rootfs/root/quvine"
git -C "$src" archive --format=tar "$commit" | tar -xf - -C "$rootfs/root/quvine"
echo "checkout: $(git -C "$src" log -1 --format='%h %s' "$commit")"

mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
if [ ! -d /tmp/.X11-unix ]; then
  mkdir -p /tmp/.X11-unix
  chmod 1777 /tmp/.X11-unix
fi
mount_in /tmp/.X11-unix --bind /tmp/.X11-unix
phase_end "sources, checkout, mounts"

# The steps see a login-like environment plus the variables that steer them.
step_env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}")
while IFS= read -r var; do
  step_env+=("$var")
done < <(env | grep -E '^(CI|QV_FUZZ_SECONDS|QV_DEMO_SECONDS|QV_SKIP_WINDOWS|https?_proxy|no_proxy)=' || true)

for step in "${steps[@]}"; do
  left=$((limit - (SECONDS - start)))
  [ $left -gt 60 ] || fail "no time left for $step (QV_FRESH_ROOT_MINUTES)"
  log "bash scripts/$step.sh in the fresh root"
  rc=0
  run_job timeout -k 30 "$left" chroot "$rootfs" /usr/bin/env -i "${step_env[@]}" \
    bash -c 'cd /root/quvine && exec bash "scripts/$1.sh"' _ "$step" 8>&- </dev/null || rc=$?
  phase_end "$step"
  if [ $rc -ne 0 ]; then
    [ $rc -eq 124 ] && echo "fresh-root-test: $step stopped at the time limit" >&2
    echo "fresh-root-test: scripts/$step.sh failed in the fresh root (exit status $rc)" >&2
    exit $rc
  fi
done
log "all steps passed"
