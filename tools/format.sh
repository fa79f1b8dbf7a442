#!/usr/bin/env bash
# Formats the C and C++ sources with the root .clang-format:
#   bash tools/format.sh           rewrites every source that differs
#   bash tools/format.sh --check   changes nothing; lists the sources that differ and exits
#                                  with 1 when there are any
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: bash tools/format.sh [--check]" >&2; exit 2 ;;
esac
# Tracked and new (not ignored) sources, so build folders never count.
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
                       ku kv platform bridge python meshgather tests bench examples |
                     grep -E '\.(c|cc|cpp|h|hpp|inc)$' | sort -u)
differ=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted but still in the index
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    differ+=("$f")
    [ "$check" = 1 ] || clang-format --style=file -i "$f"
  fi
done
if [ "$check" = 1 ]; then
  if [ ${#differ[@]} -gt 0 ]; then
    printf '%s\n' "${differ[@]}"
    echo "${#differ[@]} of ${#files[@]} sources are not formatted: run bash tools/format.sh" >&2
    exit 1
  fi
elif [ ${#differ[@]} -gt 0 ]; then
  echo "formatted ${#differ[@]} of ${#files[@]} sources"
fi
