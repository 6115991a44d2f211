#!/usr/bin/env bash
# Fails when a C or C++ source of the project is not as clang-format leaves it. The version is
# pinned: another major version formats some constructs differently and would flag clean code.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
want=14
version="$(clang-format --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')"
if [ "$version" != "$want" ]; then
    echo "format: clang-format $want is needed (found: ${version:-none}); tools/setup.sh installs it" >&2
    exit 1
fi
cd "$here" || exit 1
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if clang-format --dry-run --Werror "${files[@]}"; then
    echo "format: ${#files[@]} sources as clang-format $want leaves them"
else
    echo "format: sources above differ from clang-format's output; run: clang-format -i \$(git ls-files '*.cpp' '*.h' '*.c')" >&2
    exit 1
fi
