#!/usr/bin/env python3
"""Writes a Postman data dump of one empty collection and VALUES environment values in all, spread
over 100 environments that share their names: far more records than identifiers.

    dump_env_many.py VALUES > dump.json
"""

import json
import sys


def main():
    values = int(sys.argv[1])
    environments = 100
    per = max(1, values // environments)
    out = sys.stdout
    out.write('{"version": 1, "collections": [{"id": "c", "name": "C", "folders": [], "requests": []}], "environments": [')
    for environment_idx in range(environments):
        if environment_idx:
            out.write(",")
        items = ",".join(json.dumps({"key": f"k{value_idx}", "value": f"v{value_idx}", "enabled": True})
                         for value_idx in range(per))
        out.write(f'{{"id": "e{environment_idx}", "name": "E{environment_idx}", "values": [{items}]}}')
    out.write("]}\n")


if __name__ == "__main__":
    main()
