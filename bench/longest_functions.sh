#!/bin/bash
# Lists the longest functions under src/ (lines from signature to closing brace).
# Usage: bench/longest_functions.sh [count]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-10}"
ctags --output-format=json --fields=+ne --c++-kinds=f -R src 2>/dev/null |
    python3 -c '
import json, sys
rows = []
for line in sys.stdin:
    t = json.loads(line)
    if "end" in t and "line" in t:
        scope = t.get("scope", "")
        name = (scope.split("::")[-1] + "::" if scope else "") + t["name"]
        rows.append((t["end"] - t["line"] + 1, name, "%s:%d" % (t["path"], t["line"])))
rows.sort(reverse=True)
for n, name, where in rows[:int(sys.argv[1])]:
    print("%5d  %-45s %s" % (n, name, where))
' "$count"
