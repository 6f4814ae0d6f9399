#!/usr/bin/env bash
# The house is one-way: a folder includes only the folders beneath it.
# Prints every include that breaks the rule and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/../../src"

# folder -> the project folders its files may include (besides its own)
declare -A allowed=(
  [base]=""
  [platform]="base"
  [net]="base platform"
  [core]="base platform"
  [window]="base platform"
  [server]="base platform net core"
  [update]="base platform net core server"
  # play and plan hand Valheim games to the profiles and take the game
  # record and Steam from mods: the two sit side by side.
  [mods]="base platform net core server profiles"
  [configs]="base platform net core server"
  [profiles]="base platform net core server mods configs"
  [starter]="base platform update"
)

bad=0
for folder in "${!allowed[@]}"; do
  [[ -d $folder ]] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^"/]+)\/.*/\1/' <<<"$line")
    [[ $inc == "$folder" ]] && continue
    [[ " ${allowed[$folder]} " == *" $inc "* ]] && continue
    echo "$file includes $inc/: not allowed for $folder/"
    bad=1
  done < <(grep -rHn '^#include "[^"/]*/' "$folder" || true)
done

# Only the program's entry and app/ itself reach app/.
while IFS= read -r line; do
  echo "${line%%:*} includes app/: only app/ may"
  bad=1
done < <(grep -rHn '^#include "app/' . | grep -v '^\./app/' || true)

exit $bad
