#!/usr/bin/env python3
# openapi_wide.py N yaml|json > out: an OpenAPI 3 description with N short entries under one
# extension key, in block-style YAML or in JSON. At 4000000 (about 55 MB) it holds 8 million nodes
# in one mapping: a bound on the nodes a text holds once refused it, and its keys, checked for
# ones given twice and indexed, cost a node-based hash map's allocation each.
import sys

n = int(sys.argv[1])
form = sys.argv[2]
out = sys.stdout
if form == "yaml":
    out.write("openapi: 3.0.0\ninfo:\n  title: Wide\n  version: '1'\npaths: {}\nx-wide:\n")
    for start in range(0, n, 100000):
        out.write("".join("  e%d: 1\n" % i for i in range(start, min(n, start + 100000))))
elif form == "json":
    out.write('{"openapi":"3.0.0","info":{"title":"Wide","version":"1"},"paths":{},"x-wide":{')
    for start in range(0, n, 100000):
        out.write(("," if start else "") + ",".join('"e%d":1' % i for i in range(start, min(n, start + 100000))))
    out.write("}}\n")
else:
    sys.exit("usage: openapi_wide.py N yaml|json")
