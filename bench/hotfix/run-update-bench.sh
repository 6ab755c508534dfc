#!/usr/bin/env bash
# A full hot update beside curl, from a local nginx: 200 files of 256 KiB, 2,000 and 10,000 files
# of 16 KiB. curl fetches the same files one after another on one connection to /dev/null. The
# two run interleaved (update, curl, update, curl, ...) for ROUNDS rounds; prints the medians and
# their ratio per set.
#
#   bench/hotfix/run-update-bench.sh [path/to/update_bench] [ROUNDS]
#   (default: build/release/bench/hotfix/update_bench, 5 rounds)
set -euo pipefail

bench=${1:-build/release/bench/hotfix/update_bench}
rounds=${2:-5}
[[ -x $bench ]] || { echo "run-update-bench: no benchmark at $bench (build the release preset first)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "run-update-bench: nginx is not installed" >&2; exit 1; }

work=$(mktemp -d)
source "$(dirname "$0")/../local-nginx.sh"
cleanup() {
  stop_local_nginx
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# A package whose built-in version lists nothing, and a server version listing COUNT files.
make_set() {  # name count size
  python3 - "$work/$1" "$2" "$3" <<'PY'
import hashlib, json, os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
builtin, server = os.path.join(root, "builtin"), os.path.join(root, "server")
os.makedirs(builtin); os.makedirs(server)
storage = lambda s: hashlib.md5(s.lower().encode()).hexdigest()
lines = ["1000010,True"]
with open(os.path.join(root, "urls"), "w") as urls:
    for i in range(count):
        data = os.urandom(size)
        name, md5 = storage("file%d" % i), hashlib.md5(data).hexdigest()
        with open(os.path.join(server, name + "_" + md5), "wb") as f: f.write(data)
        lines.append("%s,%s,%d,True" % (name, md5, size))
        urls.write("url = \"SERVER/%s_%s\"\noutput = \"/dev/null\"\n" % (name, md5))
open(os.path.join(server, storage("Version") + "_1000010"), "w").write("\n".join(lines) + "\n")
open(os.path.join(builtin, storage("Version")), "w").write("1000009,True\n")
json.dump({"build": {"ResVersion": 1000009, "IsAssetBundle": False, "IsScriptBundle": False},
           "config": {}}, open(os.path.join(builtin, "package-settings.json"), "w"))
PY
  chmod -R a+rX "$work/$1"
}
make_set large-200 200 262144
make_set small-2000 2000 16384
make_set small-10000 10000 16384
# The sets were just written: their write-back would otherwise compete with the first rounds' own.
sync

start_local_nginx "$work" "$work"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for set in large-200 small-2000 small-10000; do
  server="${nginx_base}$set/server"
  sed "s#SERVER#$server#" "$work/$set/urls" > "$work/$set/curl.cfg"
  : > "$work/$set/update.times"
  : > "$work/$set/curl.times"
  for _ in $(seq 1 "$rounds"); do
    "$bench" "$work/$set/builtin" "$server" | awk '{ print $1 }' >> "$work/$set/update.times"
    start=$(date +%s.%N); curl -s --config "$work/$set/curl.cfg"; end=$(date +%s.%N)
    python3 -c "print($end - $start)" >> "$work/$set/curl.times"
  done
  engine=$(median < "$work/$set/update.times")
  curl_s=$(median < "$work/$set/curl.times")
  printf '%-12s update %.3f s   curl sequential %.3f s   ratio %.2f   (median of %d, interleaved)\n' "$set" "$engine" \
    "$curl_s" "$(python3 -c "print($engine / max($curl_s, 1e-9))")" "$rounds"
done
