# Shared by the install tests (sourced): starting an installed window program headless and asking
# it where it found its files.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# start_window BIN_DIR CASE_DIR: starts BIN_DIR/talwynwav on the offscreen platform with a home,
# configuration and runtime folder of its own under CASE_DIR; the window writes the paths it uses
# to CASE_DIR/paths (TALWYN_TEST_PATHS_FILE, test builds) and ends. Each line "NAME<TAB>PATH"
# becomes window_path[NAME].
declare -A window_path
start_window() {
  local bin=$1 case_dir=$2
  mkdir -p "$case_dir/home" "$case_dir/config" "$case_dir/runtime"
  chmod 700 "$case_dir/runtime"
  local status=0
  env -u TALWYN_CONFIG_DIR -u TALWYN_TEST_PROFILE -u TALWYN_TEST_ROWS_FILE \
    HOME="$case_dir/home" XDG_CONFIG_HOME="$case_dir/config" XDG_RUNTIME_DIR="$case_dir/runtime" \
    QT_QPA_PLATFORM=offscreen TALWYN_TEST_PATHS_FILE="$case_dir/paths" \
    "$bin/talwynwav" >"$case_dir/window.log" 2>&1 || status=$?
  if ((status != 0)); then
    cat "$case_dir/window.log" >&2
    fail "the window in $bin ended with status $status"
  fi
  [[ -s $case_dir/paths ]] || fail "the window in $bin wrote no paths"
  window_path=()
  local name path
  while IFS=$'\t' read -r name path; do
    window_path[$name]=$path
  done <"$case_dir/paths"
}

# expect_path NAME WANTED: the window used WANTED for NAME, and it exists.
expect_path() {
  local name=$1 wanted=$2
  [[ ${window_path[$name]:-} == "$wanted" ]] ||
    fail "$name: the window used '${window_path[$name]:-}', not '$wanted'"
  [[ -e $wanted ]] || fail "$name: $wanted does not exist"
}
