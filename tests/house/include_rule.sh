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
  # The game record, Steam discovery and what every synchronisation shares
  # sit below the kinds of games; the hand-over by kind sits above them.
  [games]="base platform core"
  [mods]="base platform net core server games"
  [configs]="base platform net core server"
  [profiles]="base platform net core server games configs"
  [kinds]="base platform net core server games mods profiles configs"
  [starter]="base platform update"
)

bad=0

# The table itself points one way: each folder may name only folders that
# come before it here, so no two folders can reach each other.
order=(base platform net core window server update games mods configs profiles kinds starter)
for ((i = 0; i < ${#order[@]}; i++)); do
  for dep in ${allowed[${order[i]}]}; do
    below=0
    for ((j = 0; j < i; j++)); do [[ ${order[j]} == "$dep" ]] && below=1; done
    if ((!below)); then
      echo "${order[i]}/ may include $dep/, which is not beneath it"
      bad=1
    fi
  done
done
for folder in "${!allowed[@]}"; do
  [[ " ${order[*]} " == *" $folder "* ]] || { echo "$folder/ has no place in the order"; bad=1; }
done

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

# The operating system's own headers stay in its layer: Windows headers in
# platform/windows/, window/ and base's Windows file backends (*_windows.cpp);
# POSIX headers in platform/linux/, window/ and base's POSIX
# backends (*_posix.cpp, unique_fd.h). Every other file builds on both.
windows_headers='windows|winbase|winreg|wincrypt|bcrypt|shellapi|shlobj|objbase|io'
posix_headers='unistd|fcntl|execinfo|pwd|dirent|dlfcn|signal|spawn|poll|termios|sys/[a-z_]+'
while IFS= read -r line; do
  echo "${line%%:*} includes a Windows header: only platform/windows/, window/ and base's Windows backends may"
  bad=1
done < <(grep -rHnE "^#include <($windows_headers)\.h>" . |
  grep -vE '^\./(platform/windows/|window/|base/[^/:]*_windows\.cpp:)' || true)
while IFS= read -r line; do
  echo "${line%%:*} includes a POSIX header: only platform/linux/, window/ and base's POSIX backends may"
  bad=1
done < <(grep -rHnE "^#include <($posix_headers)\.h>" . |
  grep -vE '^\./(platform/linux/|window/|base/([^/:]*_posix\.cpp|unique_fd\.h):)' || true)

exit $bad
