#!/usr/bin/env bash
# Static analysis of the program's sources (source/), the browser build's (web/) and the tests'
# stand-ins (tests/support/), with their headers: clang-tidy with the checks of .clang-tidy, and
# cppcheck with the checks below and the suppressions of .cppcheck-suppressions. It prints every
# finding and fails on any. Each suppression is listed with its reason in one of those two files,
# or, for clang-tidy, at its place as NOLINT(check) with the reason.
#
#   tools/analyse.sh
#
# The files are analysed as the builds compile them, from their compile commands: those of build/,
# which must be configured with the default preset (tools/setup.sh does that; the program preset
# leaves out the tests), and those of a browser build configured for the analysis alone in
# build-web-analysis/, never built, with the flags that Emscripten's compiler adds by itself.
# Without Emscripten, web/ is left out, saying so; where CI is set, that fails the run. Needs the
# Debian packages clang-tidy and cppcheck (tools/setup.sh installs them). Under tools/test.sh each
# clang-tidy and cppcheck holds one of its job slots while it runs (job_slots.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/job_slots.sh

# cppcheck's checks besides its errors, which it always reports.
CPPCHECK_CHECKS=warning,performance,portability

for tool in clang-tidy cppcheck; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: apt-get install $tool (tools/setup.sh installs it)" >&2
    exit 1
  fi
done

# covered BUILD FILES...: fails, naming them, when files are missing from BUILD's compile commands,
# which would leave them unchecked.
covered() {
  local build="$1" file missing=()
  shift
  for file in "$@"; do
    grep -qF "\"file\": \"$PWD/$file\"" "$build/compile_commands.json" || missing+=("$file")
  done
  if ((${#missing[@]})); then
    echo "not compiled by $build/ (configure it with its preset, or add them to its build): ${missing[*]}" >&2
    return 1
  fi
}

# tidy BUILD [CLANG-TIDY OPTIONS...] < FILES: clang-tidy on each file (NUL-separated on standard
# input) with BUILD's compile commands, as many at once as there are cores, each printing what it
# found once it is done.
tidy() {
  local build="$1"
  shift
  xargs -0 -n 1 -P "$(nproc)" bash -c '
    source tools/job_slots.sh
    output=$(with_slots 1 clang-tidy --quiet -p "$0" "$@" 2>&1) && exit 0
    grep -v "warnings\? generated\.$" <<<"$output"
    exit 1' "$build" "$@"
}

# check BUILD FILTERS...: cppcheck on the files of BUILD's compile commands that the filters take.
check() {
  local build="$1" filters=()
  shift
  for filter in "$@"; do
    filters+=("--file-filter=$filter")
  done
  with_slots 1 cppcheck --project="$build/compile_commands.json" "${filters[@]}" --enable="$CPPCHECK_CHECKS" \
    --suppressions-list=.cppcheck-suppressions --error-exitcode=1 --quiet \
    --template='{file}:{line}:{column}: {severity}: {message} [{id}]'
}

status=0
desktop=(source/*.cpp tests/support/*.cpp)
covered build "${desktop[@]}"
printf '%s\0' "${desktop[@]}" | tidy build || status=1
check build 'source/*' 'tests/support/*' || status=1

if command -v em++ >/dev/null; then
  web=(web/*.cpp)
  cmake --preset web -B build-web-analysis >/dev/null
  covered build-web-analysis "${web[@]}"
  # What em++ adds to clang's command line: the target, the C library's headers, its definitions.
  # Its options for LLVM's code generation (-mllvm) mean nothing to the analysis.
  read -ra emscripten <<<"$(em++ --cflags)"
  extra=()
  for ((i = 0; i < ${#emscripten[@]}; i++)); do
    if [ "${emscripten[i]}" = -mllvm ]; then
      ((i += 1))
    else
      extra+=("--extra-arg-before=${emscripten[i]}")
    fi
  done
  printf '%s\0' "${web[@]}" | tidy build-web-analysis "${extra[@]}" || status=1
  check build-web-analysis 'web/*' || status=1
else
  echo "SKIPPED web/: the browser build's files need Emscripten (em++) to be analysed: apt-get install emscripten"
  [ -z "${CI:-}" ] || status=1
fi

if ((status == 0)); then
  echo "clang-tidy and cppcheck: nothing found"
fi
exit "$status"
