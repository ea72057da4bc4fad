# Sourced by the end-to-end scripts. What every run must show: exit status 0
# and nothing on standard error. Reports what is wrong and sets `failed`.
failed=0
expect_clean_exit() {
  local status=$1 stderr_file=$2
  if [ "$status" -ne 0 ]; then
    echo "exit status $status, expected 0 (124: it did not end on time)"
    failed=1
  fi
  if [ -s "$stderr_file" ]; then
    echo "standard error was not empty:"
    head -c 2000 "$stderr_file"
    failed=1
  fi
}
