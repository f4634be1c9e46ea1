# Helpers of the round benches (sourced): a game's rounds timed in ten blocks,
# and the runs' report. Needs $vantor, $limit and $repeat.

# A counted loop over $1 (a variable) up to $2 around the body on standard input.
loop() {
  local l=${1//./_}
  cat <<LOOP
    push.i 0
    pop.v.i $1
  ${l}_loop:
    push.v $1
    push.i $2
    cmp.i.v lt
    bf ${l}_done
LOOP
  cat
  cat <<LOOP
    push.v $1
    push.i 1
    add.i.v
    pop.v.v $1
    b ${l}_loop
  ${l}_done:
LOOP
}

# The round on standard input $1 times in ten blocks, each block's ms shown
# as "block MS" by the game, then "rounds MS" for all of them.
blocks() {
  local body
  body=$(loop self.j $(($1 / 10)))
  {
    printf '    pushbltn current_time\n    pop.v.v self.t0\n'
    {
      printf '    pushbltn current_time\n    pop.v.v self.tb\n'
      echo "$body"
      printf '    push.s "block "\n    conv.s.v\n    pushbltn current_time\n    push.v self.tb\n    sub.v.v\n    call.i string 1\n    add.v.v\n'
      printf '    call.i show_debug_message 1\n    popz.v\n'
    } | loop self.k 10
    printf '    push.s "rounds "\n    conv.s.v\n    pushbltn current_time\n    push.v self.t0\n    sub.v.v\n    call.i string 1\n    add.v.v\n'
    printf '    call.i show_debug_message 1\n    popz.v\n'
  }
}

# Runs a game REPEAT times (options before it, one frame) and prints, for the
# least wall time: the process's seconds, the rounds' seconds, ns a round, and
# the first and last blocks' ms with their ratio; "> LIMIT" past the limit.
#   report KIND SIZE UNIT GAME [OPTION...]
report() {
  local kind=$1 size=$2 unit=$3 game=$4 best= kept= start end out wall
  shift 4
  for ((r = 0; r < repeat; ++r)); do
    start=$(date +%s.%N)
    out=$(MESA_GLES_VERSION_OVERRIDE=2.0 timeout "$limit" "$vantor" "$@" --no-frame-limit --max-frames 1 "$game" 2>/dev/null) || true
    end=$(date +%s.%N)
    if ! grep -q '^rounds ' <<<"$out"; then
      printf '%-9s %8d %s: > %d s\n' "$kind" "$size" "$unit" "$limit"
      return
    fi
    wall=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall kept=$out; fi
  done
  awk -v k="$kind" -v n="$size" -v u="$unit" -v w="$best" '
    /^block / { b[++nb] = $2 }
    /^rounds / { t = $2 }
    END { printf "%-9s %8d %s: process %7.2f s, %s %8.3f s, %7.0f ns each, blocks first %8.1f last %8.1f ms (%.2f)\n",
                 k, n, u, w, u, t / 1000, t * 1e6 / n, b[1], b[nb], (b[1] > 0 ? b[nb] / b[1] : 0) }' <<<"$kept"
}
