#!/usr/bin/env bash
# Both real programs answer --help and --version on standard output and exit 0, without a display
# (no window is opened, so none is needed), and their own switches still start them as before.
set -euo pipefail
bin="$1"; version_header="$2"
fail() { echo "program_info: $*" >&2; exit 1; }
ombrel_version="$(sed -n 's/^#define OMBREL_VERSION "\(.*\)"$/\1/p' "$version_header")"
tarsel_version="$(sed -n 's/^#define TARSEL_VERSION "\(.*\)"$/\1/p' "$version_header")"
out="$(mktemp -d "${TMPDIR:-/tmp}/program-info.XXXXXX")"
trap 'rm -rf "$out"' EXIT

# run <program> <args...>: no display of any kind; stdout and stderr kept apart.
run() {
  local program="$1"; shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$bin/$program" "$@" \
    >"$out/stdout" 2>"$out/stderr" && rc=0 || rc=$?
}

# program | arguments | what stdout must hold (a grep -E pattern, each line of it)
cases=(
  "Ombrel|--help|^Usage: .*Ombrel \[options\]$|--console|--selftest|-h, --help|-v, --version"
  "Ombrel|-h|^Usage: "
  "Ombrel|--version|^Ombrel $ombrel_version$"
  "Ombrel|-v|^Ombrel $ombrel_version$"
  "Ombrel|--console --help|^Usage: "
  "Tarsel|--help|^Usage: .*Tarsel \[options\] \[ip\]$|--host <ip>|-h, --help|-v, --version"
  "Tarsel|--version|^Tarsel $tarsel_version$"
  "Tarsel|--host 127.0.0.1 --version|^Tarsel $tarsel_version$"
)
for c in "${cases[@]}"; do
  IFS='|' read -r program args patterns <<<"$c"
  read -r -a argv <<<"$args"
  run "$program" "${argv[@]}"
  [ "$rc" -eq 0 ] || { cat "$out/stderr" >&2; fail "$program $args exited with $rc"; }
  [ ! -s "$out/stderr" ] || { cat "$out/stderr" >&2; fail "$program $args wrote to standard error"; }
  IFS='|' read -r -a wanted <<<"$patterns"
  for w in "${wanted[@]}"; do
    grep -Eq -- "$w" "$out/stdout" || { cat "$out/stdout" >&2; fail "$program $args: no line matching '$w'"; }
  done
done

# The version is one line; the usage text is no error message.
run Ombrel --version
[ "$(wc -l <"$out/stdout")" -eq 1 ] || fail "Ombrel --version printed more than one line"
run Tarsel --help
grep -qi "unknown option" "$out/stdout" "$out/stderr" && fail "Tarsel --help reports an unknown option"

# The programs' own switches are untouched: the self-test still runs and passes.
QT_QPA_PLATFORM=offscreen timeout 60 "$bin/Ombrel" --selftest >"$out/stdout" 2>&1 \
  || { cat "$out/stdout" >&2; fail "Ombrel --selftest failed"; }
echo "program_info: ok"
