# Sourced by the conversion benchmarks (bench/layout_cost.sh, bench/text_cost.sh), from the project
# root: timing one conversion through callexport. Expects BUILD, CALL (the callexport to run) and
# TIMEOUT_S to be set.

# prepare_run [OTHER_CALLEXPORT]: builds BUILD's callexport unless another one was named, and makes
# the scratch folder `out`, removed when the script ends.
prepare_run() {
  if [ -z "${1:-}" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DFOLIO_SANITIZE=OFF >/dev/null
    cmake --build "$BUILD" -j4 --target callexport >/dev/null
  fi
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
}

# run LAYOUT FILE: prints "CPU_SECONDS RESULT" for one conversion.
run() {
  local stats="$out/.time" result
  result=$( { /usr/bin/time -f '%U %S' -o "$stats" timeout -k 5 "$TIMEOUT_S" "$CALL" "PDF_to_RTF${1}_CLR" "$2" "$out/out.rtf" 2>&1 || true; } |
            tail -n 1 | tr -d '\n')
  read -r user system < <(tail -n 1 "$stats")
  awk -v u="$user" -v s="$system" -v r="$result" 'BEGIN { printf "%.2f %s\n", u + s, (r == "" ? "stopped" : r) }'
}

# The machine's load average over the last minute.
load() { cut -d' ' -f1 /proc/loadavg; }
