#!/usr/bin/env python3
"""Writes a YAML or JSON description again as a common YAML writer writes it by default.

    restyle.py pyyaml IN OUT             yaml.safe_dump(value): keys sorted, lists at their key's
                                         indentation, long scalars folded at 80 columns over several
                                         lines (plain, single- and double-quoted, with escaped breaks)
    restyle.py js-yaml JS_YAML_DIR IN OUT  js-yaml's dump(value) (the package installed in
                                         JS_YAML_DIR/node_modules): ">-", "|" and "|+" block scalars,
                                         indentation indicators, lists below their key

The value is read with libyaml's loader where PyYAML has it (the same values as its own, sooner).
"""
import json
import os
import subprocess
import sys

import yaml

Loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)

JS_DUMP = """
const fs = require('fs');
const yaml = require(process.argv[1]);
fs.writeFileSync(process.argv[3], yaml.dump(yaml.load(fs.readFileSync(process.argv[2], 'utf8'))));
"""


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "pyyaml":
        with open(sys.argv[2], encoding="utf-8") as source:
            value = json.load(source) if sys.argv[2].endswith(".json") else yaml.load(source, Loader=Loader)
        with open(sys.argv[3], "w", encoding="utf-8") as out:
            yaml.safe_dump(value, out)
    elif len(sys.argv) == 5 and sys.argv[1] == "js-yaml":
        module = os.path.join(sys.argv[2], "node_modules", "js-yaml")
        # A 50 MB description needs more than node's default heap.
        subprocess.run(["node", "--max-old-space-size=8192", "-e", JS_DUMP, module, sys.argv[3], sys.argv[4]],
                       check=True)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
