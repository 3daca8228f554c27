# Helpers the bench scripts source (from the repository root).

# Fetches the four Klebsiella chromosomes into $1 unless all of them are there.
klebsiella_chromosomes() {
  local name
  for name in Klebs_HS11286 NTUH-K2044 MGH78578 Klebs_Kp1084; do
    [[ -s $1/$name.fa ]] || { bash ../shared/data/get-klebsiella-chromosomes.sh "$1"; return; }
  done
}

# Builds target $2 in the build folder $1; a folder without a build is first configured for
# Release without tests (one that has a build keeps its own settings).
build_target() {
  [[ -f $1/build.ninja ]] ||
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLYN_TESTS=OFF >/dev/null
  ninja -C "$1" "$2" >/dev/null
}

# Seconds of the "Elapsed (wall clock)" line of a /usr/bin/time -v report.
wall() { awk -F': ' '/Elapsed \(wall/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$1"; }
