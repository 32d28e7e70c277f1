#!/usr/bin/env python3
"""Writes a YAML or JSON description again as a common YAML writer writes it by default.

    restyle.py pyyaml IN OUT             yaml.safe_dump(value): keys sorted, lists at their key's
                                         indentation, long scalars folded at 80 columns over several
                                         lines (plain, single- and double-quoted, with escaped breaks)
    restyle.py pyyaml-flow IN OUT        the same with default_flow_style=None (PyYAML's default
                                         before 5.1): each collection that holds no collection in
                                         the flow style, wrapped at 80 columns over lines
    restyle.py js-yaml JS_YAML_DIR IN OUT  js-yaml's dump(value) (the package installed in
                                         JS_YAML_DIR/node_modules): ">-", "|" and "|+" block scalars,
                                         indentation indicators, lists below their key
    restyle.py npm-yaml JS_YAML_DIR IN OUT  npm yaml 2.x's stringify(value) with its defaults (installed
                                         beside js-yaml): ">-" folded at 80 columns, lists indented
                                         below their key, double quotes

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

# The value is read by js-yaml, which reads the same values as npm yaml from these texts, sooner.
NPM_YAML_STRINGIFY = """
const fs = require('fs');
const load = require(process.argv[1]).load;
const stringify = require(process.argv[2]).stringify;
fs.writeFileSync(process.argv[4], stringify(load(fs.readFileSync(process.argv[3], 'utf8'))));
"""


def main():
    if len(sys.argv) == 4 and sys.argv[1] in ("pyyaml", "pyyaml-flow"):
        with open(sys.argv[2], encoding="utf-8") as source:
            value = json.load(source) if sys.argv[2].endswith(".json") else yaml.load(source, Loader=Loader)
        with open(sys.argv[3], "w", encoding="utf-8") as out:
            yaml.safe_dump(value, out, default_flow_style=None if sys.argv[1] == "pyyaml-flow" else False)
    elif len(sys.argv) == 5 and sys.argv[1] == "js-yaml":
        module = os.path.join(sys.argv[2], "node_modules", "js-yaml")
        # A 50 MB description needs more than node's default heap.
        subprocess.run(["node", "--max-old-space-size=8192", "-e", JS_DUMP, module, sys.argv[3], sys.argv[4]],
                       check=True)
    elif len(sys.argv) == 5 and sys.argv[1] == "npm-yaml":
        modules = os.path.join(sys.argv[2], "node_modules")
        subprocess.run(["node", "--max-old-space-size=8192", "-e", NPM_YAML_STRINGIFY, os.path.join(modules, "js-yaml"),
                        os.path.join(modules, "yaml"), sys.argv[3], sys.argv[4]], check=True)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
