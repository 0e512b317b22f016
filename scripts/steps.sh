# Sourced by scripts/test.sh: `step NAME COMMAND...` runs one step and prints its time; at the end, whether the
# run passed or failed, a table of every step and its minutes, so that the next slow step shows where it is.
step_names=()
step_seconds=()
steps_started=$(date +%s)
steps_scratch=() # folders removed at the end

step() {
  local name=$1
  shift
  local started
  started=$(date +%s)
  echo "==== step: $name"
  "$@"
  local took=$(($(date +%s) - started))
  step_names+=("$name")
  step_seconds+=("$took")
  echo "==== step: $name took ${took} s"
}

steps_table() {
  local status=$? i total=$(($(date +%s) - steps_started))
  echo
  echo "| step | minutes |"
  echo "|---|---|"
  for i in "${!step_names[@]}"; do
    printf '| %s | %d:%02d |\n' "${step_names[$i]}" $((step_seconds[i] / 60)) $((step_seconds[i] % 60))
  done
  ((status == 0)) || echo "| (failed in the step after the last one listed) | |"
  printf '| **all** | **%d:%02d** |\n' $((total / 60)) $((total % 60))
  ((${#steps_scratch[@]} == 0)) || rm -rf "${steps_scratch[@]}"
  return "$status"
}
trap steps_table EXIT
