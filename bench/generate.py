#!/usr/bin/env python3
"""Writes seeded benchmark inputs of an exact size in bytes.

    generate.py collection SIZE_BYTES OUT [--seed N]
    generate.py environment SIZE_BYTES OUT [--seed N]
    generate.py openapi-json SIZE_BYTES OUT [--seed N]
    generate.py openapi-yaml SIZE_BYTES OUT [--seed N]

collection: a Postman v2.1.0 collection with nested folders, requests with headers, query
parameters, JSON, raw, urlencoded and formdata bodies, bearer/basic/apikey auth in the array form,
prerequest and test scripts, string escapes and non-ASCII text.

environment: a Postman environment file. It keeps at most 40,000 variables (the converter gives
every variable two identifiers, and all must fit 1..99,999) and grows the values instead.

openapi-json, openapi-yaml: an OpenAPI 3 description of one tree, in JSON (indented) or in
block-style YAML: resources with a shared set of component schemas (nested objects, lists,
enums, formats), operations with path, query and header parameters, request bodies and
responses that name the schemas by "$ref" or hold them inline, examples, security schemes and
tags. It grows by resources; the YAML form writes the same tree, without anchors.

The same seed and size always give the same bytes.
"""

import argparse
import json
import random
import sys
import uuid

import yaml

SCHEMA = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"
MAX_ENVIRONMENT_VARIABLES = 40_000

# Words mixed into names, values and scripts; several need escapes or are not ASCII.
WORDS = [
    "users", "orders", "invoices", "search", "köln", "straße", "日本語", "données", "café",
    "emoji😀", "naïve", "<tag>", "a&b", 'say "hi"', "back\\slash", "tab\there", "line\nbreak",
    "ünïcödé", "Ελληνικά", "русский", "中文", "x", "alpha", "beta", "gamma", "delta",
]
METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"]
HOSTS = ["{{baseUrl}}", "api.example.test", "{{host}}"]


def word(rng):
    return rng.choice(WORDS)


def phrase(rng, count):
    return " ".join(word(rng) for _ in range(count))


def slug(rng):
    return rng.choice(["users", "orders", "items", "v1", "v2", "search", "{{id}}", ":userId", "files"])


def new_id(rng):
    return str(uuid.UUID(int=rng.getrandbits(128), version=4))


def auth_block(rng):
    kind = rng.choice(["bearer", "basic", "apikey", "noauth"])
    if kind == "bearer":
        return {"type": "bearer", "bearer": [{"key": "token", "value": "{{token}}", "type": "string"}]}
    if kind == "basic":
        return {"type": "basic", "basic": [
            {"key": "username", "value": "user-" + word(rng), "type": "string"},
            {"key": "password", "value": "p@ss\"w0rd\\" + str(rng.randrange(1000)), "type": "string"},
        ]}
    if kind == "apikey":
        return {"type": "apikey", "apikey": [
            {"key": "key", "value": "X-Api-Key", "type": "string"},
            {"key": "value", "value": "{{apiKey}}", "type": "string"},
            {"key": "in", "value": rng.choice(["header", "query"]), "type": "string"},
        ]}
    return {"type": "noauth"}


def events(rng):
    result = []
    for listen in ("prerequest", "test"):
        if rng.random() < 0.5:
            continue
        lines = [
            "pm.test(\"status is 200 — ok\", function () {",
            "    pm.response.to.have.status(200);",
            "});",
            "var data = JSON.parse(responseBody || '{}');",
            "pm.environment.set(\"lastId\", data.id); // " + phrase(rng, 3),
            "console.log('\\t" + word(rng) + "\\n');",
        ]
        result.append({
            "listen": listen,
            "script": {"id": new_id(rng), "type": "text/javascript",
                       "exec": lines[: rng.randint(2, len(lines))]},
        })
    return result


def url(rng):
    host = rng.choice(HOSTS)
    path = [slug(rng) for _ in range(rng.randint(1, 4))]
    query = []
    for idx in range(rng.randint(0, 4)):
        entry = {"key": "q" + str(idx), "value": rng.choice(["1", "true", word(rng), "{{page}}", None])}
        if rng.random() < 0.2:
            entry["disabled"] = True
        if rng.random() < 0.3:
            entry["description"] = phrase(rng, 4)
        query.append(entry)
    raw = host + "/" + "/".join(path)
    enabled = [q for q in query if not q.get("disabled")]
    if enabled:
        raw += "?" + "&".join(q["key"] + "=" + (q["value"] or "") for q in enabled)
    result = {"raw": raw, "host": [host], "path": path}
    if host == "api.example.test":
        result["protocol"] = "https"
    if query:
        result["query"] = query
    return result


def body(rng):
    mode = rng.choice(["raw-json", "raw-text", "urlencoded", "formdata", "none"])
    if mode == "raw-json":
        payload = {
            "name": word(rng),
            "tags": [word(rng) for _ in range(rng.randint(0, 5))],
            "count": rng.randint(-1000, 1000),
            "ratio": round(rng.random() * 100, 3),
            "nested": {"ok": rng.random() < 0.5, "note": phrase(rng, 5), "none": None},
        }
        return {"mode": "raw", "raw": json.dumps(payload, ensure_ascii=False, indent=2),
                "options": {"raw": {"language": "json"}}}
    if mode == "raw-text":
        return {"mode": "raw", "raw": "<xml attr=\"1\">" + phrase(rng, 8) + "</xml>",
                "options": {"raw": {"language": "xml"}}}
    if mode == "urlencoded":
        return {"mode": "urlencoded", "urlencoded": [
            {"key": "field" + str(idx), "value": word(rng), "type": "text"}
            for idx in range(rng.randint(1, 5))
        ]}
    if mode == "formdata":
        fields = []
        for idx in range(rng.randint(1, 4)):
            if rng.random() < 0.25:
                fields.append({"key": "file" + str(idx), "type": "file", "src": "/tmp/" + word(rng) + ".bin"})
            else:
                fields.append({"key": "part" + str(idx), "value": phrase(rng, 2), "type": "text"})
        return {"mode": "formdata", "formdata": fields}
    return None


def request_item(rng, number):
    request = {
        "method": rng.choice(METHODS),
        "header": [{"key": "Accept", "value": "application/json"}] + [
            {"key": "X-Trace-" + str(idx), "value": phrase(rng, 2), "type": "text"}
            for idx in range(rng.randint(0, 3))
        ],
        "url": url(rng),
    }
    if rng.random() < 0.15:
        request["header"].append({"key": "X-Off", "value": "1", "disabled": True})
    payload = body(rng)
    if payload is not None:
        request["body"] = payload
    if rng.random() < 0.4:
        request["auth"] = auth_block(rng)
    if rng.random() < 0.3:
        request["description"] = phrase(rng, 10)
    item = {"name": "Request " + str(number) + " " + word(rng), "request": request, "response": []}
    scripts = events(rng)
    if scripts:
        item["event"] = scripts
    return item


class Counter:
    def __init__(self):
        self.requests = 0
        self.folders = 0


def folder_item(rng, counter, depth):
    counter.folders += 1
    number = counter.folders
    children = []
    for _ in range(rng.randint(2, 6)):
        if depth < 4 and rng.random() < 0.3:
            children.append(folder_item(rng, counter, depth + 1))
        else:
            counter.requests += 1
            children.append(request_item(rng, counter.requests))
    folder = {"name": "Folder " + str(number) + " " + word(rng), "item": children}
    if rng.random() < 0.3:
        folder["auth"] = auth_block(rng)
    if rng.random() < 0.3:
        folder["description"] = phrase(rng, 6)
    scripts = events(rng)
    if scripts:
        folder["event"] = scripts
    return folder


def dumps(value, rng):
    """One top-level item, indented to its place in the "item" array. Some items escape every
    non-ASCII character (\u00e9, surrogate pairs), the rest keep UTF-8."""
    text = json.dumps(value, ensure_ascii=rng.random() < 0.2, indent=2)
    return "    " + text.replace("\n", "\n    ")


def encoded_size(text):
    return len(text.encode("utf-8"))


def fill(prefix, pieces, suffix, size, filler):
    """Joins `pieces` between `prefix` and `suffix` with ",\n", then appends the piece that
    `filler(n)` gives, whose size grows by one byte per step of `n`, to reach exactly `size`."""
    used = encoded_size(prefix) + encoded_size(suffix) + sum(encoded_size(p) for p in pieces)
    used += 2 * len(pieces)  # the separators, the filler's one included
    base = encoded_size(filler(0))
    pad = size - used - base
    if pad < 0:
        raise SystemExit("generate.py: size %d is too small" % size)
    return prefix + ",\n".join(pieces + [filler(pad)]) + suffix


def collection(size, seed):
    rng = random.Random(seed)
    head = {
        "info": {
            "_postman_id": new_id(rng),
            "name": "Benchmark collection — seed " + str(seed),
            "description": "Generated for the benchmark: \"quotes\", back\\slash, tabs\t, <html> & ünïcödé 😀",
            "schema": SCHEMA,
        },
        "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "{{token}}", "type": "string"}]},
        "variable": [
            {"key": "baseUrl", "value": "https://api.example.test", "type": "string"},
            {"key": "token", "value": "t0k€n", "type": "string"},
        ],
    }
    prefix = json.dumps(head, ensure_ascii=False, indent=2)[:-2] + ',\n  "item": [\n'
    suffix = "\n  ]\n}\n"
    counter = Counter()
    pieces = []
    used = encoded_size(prefix) + encoded_size(suffix)
    reserve = 600  # room for the filler request at the end
    while True:
        piece = dumps(folder_item(rng, counter, 1), rng)
        if used + encoded_size(piece) + 2 + reserve > size:
            break
        pieces.append(piece)
        used += encoded_size(piece) + 2

    def filler(pad):
        item = {"name": "Padding", "request": {"method": "GET", "header": [], "url": {
            "raw": "{{baseUrl}}/padding", "host": ["{{baseUrl}}"], "path": ["padding"]},
            "description": "p" * pad}}
        return "    " + json.dumps(item, indent=2).replace("\n", "\n    ")

    return fill(prefix, pieces, suffix, size, filler)


def environment(size, seed):
    rng = random.Random(seed)
    # About one variable per 100 bytes up to the cap; past it the values grow.
    count = max(1, min(MAX_ENVIRONMENT_VARIABLES, (size - 600) // 100))
    head = {"id": new_id(rng), "name": "Benchmark environment — Köln <eu> & Co"}
    prefix = json.dumps(head, ensure_ascii=False, indent=2)[:-2] + ',\n  "values": [\n'
    suffix = ('\n  ],\n  "_postman_variable_scope": "environment",\n'
              '  "_postman_exported_at": "2026-01-01T00:00:00.000Z",\n'
              '  "_postman_exported_using": "Postman/10.24.3"\n}\n')
    template = '    {"key": "%s", "value": %s, "type": "%s", "enabled": %s}'
    reserve = 200  # room for the filler variable at the end
    used = encoded_size(prefix) + encoded_size(suffix) + reserve
    pieces = []
    for idx in range(count - 1):
        # Each variable takes an even share of what is left, so escapes and long words that
        # overshoot one value are made up by the next ones.
        share = (size - used) // (count - idx) - 2
        key = "var_%d_%s" % (idx, rng.choice(["a", "b", "ü", "日"]))
        kind = "secret" if rng.random() < 0.1 else "default"
        enabled = "false" if rng.random() < 0.1 else "true"
        ascii_only = rng.random() < 0.2
        if rng.random() < 0.02:
            value = str(rng.randint(0, 10_000))  # exports keep some numbers as numbers
        else:
            budget = share - encoded_size(template % (key, '""', kind, enabled))
            text = []
            length = 0
            while length < budget:
                piece = rng.choice([word(rng), "{{baseUrl}}/v1?x=1&y=2", "s3cr3t\"quoted\"", "\\u00e9", " "])
                text.append(piece)
                length += encoded_size(json.dumps(piece, ensure_ascii=ascii_only)) - 2
            value = json.dumps("".join(text), ensure_ascii=ascii_only)
        line = template % (key, value, kind, enabled)
        pieces.append(line)
        used += encoded_size(line) + 2

    def filler(pad):
        return template % ("var_last", json.dumps("v" * pad), "default", "true")

    return fill(prefix, pieces, suffix, size, filler)


SCHEMA_TYPES = [("string", None), ("string", "date-time"), ("string", "uuid"), ("string", "email"),
                ("integer", "int64"), ("integer", "int32"), ("number", "double"), ("boolean", None)]


def schema_property(rng, depth):
    """One property schema: a scalar with a format or an enum, a list, or a nested object."""
    pick = rng.random()
    if depth < 2 and pick < 0.12:
        return object_schema(rng, depth + 1, rng.randint(2, 5))
    if depth < 3 and pick < 0.22:
        return {"type": "array", "items": schema_property(rng, depth + 1), "maxItems": rng.randint(5, 500)}
    kind, form = rng.choice(SCHEMA_TYPES)
    result = {"type": kind}
    if form:
        result["format"] = form
    if kind == "string" and rng.random() < 0.2:
        result["enum"] = [word(rng) for _ in range(rng.randint(2, 5))]
    if rng.random() < 0.6:
        result["description"] = phrase(rng, rng.randint(3, 14))
    if kind == "integer" and rng.random() < 0.3:
        result["minimum"] = 0
    if rng.random() < 0.2:
        result["nullable"] = True
    if rng.random() < 0.3:
        result["example"] = example_of(rng, result)
    return result


def example_of(rng, schema):
    kind = schema.get("type")
    if "enum" in schema:
        return schema["enum"][0]
    if kind == "integer":
        return rng.randint(0, 100000)
    if kind == "number":
        return round(rng.random() * 1000, 2)
    if kind == "boolean":
        return rng.random() < 0.5
    if schema.get("format") == "date-time":
        return "2026-01-%02dT10:00:00Z" % rng.randint(1, 28)
    return phrase(rng, 2)


def object_schema(rng, depth, count):
    properties = {}
    for idx in range(count):
        properties["%s_%d" % (rng.choice(["id", "name", "status", "created", "amount", "owner", "tags", "meta"]), idx)] = (
            schema_property(rng, depth))
    result = {"type": "object", "properties": properties}
    names = list(properties)
    if names and rng.random() < 0.6:
        result["required"] = names[: rng.randint(1, len(names))]
    if rng.random() < 0.3:
        result["description"] = phrase(rng, 8)
    return result


def parameter(rng, where, name):
    result = {"name": name, "in": where, "required": where == "path" or rng.random() < 0.2,
              "schema": schema_property(rng, 3)}
    if rng.random() < 0.7:
        result["description"] = phrase(rng, rng.randint(3, 10))
    return result


def operation(rng, resource, method, schemas, path_names, tag):
    result = {
        "tags": [tag],
        "summary": phrase(rng, 4),
        "operationId": "%s_%s" % (method, resource),
        "parameters": [parameter(rng, "path", name) for name in path_names] +
                      [parameter(rng, "query", "q%d" % idx) for idx in range(rng.randint(0, 4))] +
                      ([parameter(rng, "header", "X-Request-" + word(rng))] if rng.random() < 0.3 else []),
        "responses": {},
    }
    if rng.random() < 0.5:
        result["description"] = phrase(rng, rng.randint(8, 30))
    named = rng.choice(schemas)
    if method in ("post", "put", "patch"):
        body = {"$ref": "#/components/schemas/" + named} if rng.random() < 0.7 else object_schema(rng, 1, 4)
        result["requestBody"] = {"required": True, "content": {"application/json": {"schema": body}}}
    ok = {"description": phrase(rng, 3), "content": {"application/json": {
        "schema": {"$ref": "#/components/schemas/" + named} if rng.random() < 0.8 else
                  {"type": "array", "items": {"$ref": "#/components/schemas/" + named}}}}}
    if rng.random() < 0.4:
        ok["content"]["application/json"]["example"] = {"id": rng.randint(1, 10**6), "name": word(rng),
                                                        "status": rng.choice(["open", "closed"])}
    result["responses"]["200"] = ok
    for code in rng.sample(["400", "401", "404", "409", "500"], rng.randint(1, 3)):
        result["responses"][code] = {"description": phrase(rng, 3), "content": {"application/json": {
            "schema": {"$ref": "#/components/schemas/Error"}}}}
    if rng.random() < 0.2:
        result["security"] = [{"bearer": []}]
    if rng.random() < 0.05:
        result["deprecated"] = True
    return result


class NoAliases(yaml.CSafeDumper if hasattr(yaml, "CSafeDumper") else yaml.SafeDumper):
    """Writes every node out, as a description's author does, never as an anchor and aliases."""

    def ignore_aliases(self, data):
        return True


def member(form, rng, key, value, depth):
    """The text of one member `key` of a mapping at `depth` levels below the top, for a text of
    `form`: in JSON with the comma after it."""
    if form == "json":
        text = json.dumps({key: value}, ensure_ascii=rng.random() < 0.2, indent=2)
        pad = "  " * (depth - 1)
        return pad + "  " + text[2:-2].replace("\n", "\n" + pad) + ",\n"
    text = yaml.dump({key: value}, Dumper=NoAliases, sort_keys=False, allow_unicode=True, width=4096)
    return "  " * depth + text[:-1].replace("\n", "\n" + "  " * depth) + "\n"


def openapi(size, seed, form):
    """Its paths come after the head, then the components, whose schemas grow with the resources
    as those of a real description do; each path and schema is written on its own into the text
    of the whole tree, and a padding extension key brings the text to its exact size."""
    rng = random.Random(seed)
    shared = {"Error": {"type": "object", "required": ["code", "message"], "properties": {
        "code": {"type": "integer", "format": "int32"}, "message": {"type": "string"}}}}
    for idx in range(50):
        shared["Model%d" % idx] = object_schema(rng, 0, rng.randint(3, 12))
    head = {
        "openapi": "3.0.3",
        "info": {"title": "Benchmark API — seed " + str(seed), "version": "1.0.0",
                 "description": "Generated for the benchmark: \"quotes\", back\\slash, <html> & ünïcödé 😀"},
        "servers": [{"url": "https://api.example.test/v1"}, {"url": "http://localhost:8080"}],
        "security": [{"apiKey": []}],
        "tags": [{"name": name, "description": phrase(rng, 5)} for name in ("users", "orders", "items", "files")],
    }
    security = {"apiKey": {"type": "apiKey", "in": "header", "name": "X-Api-Key"},
                "bearer": {"type": "http", "scheme": "bearer"}}
    if form == "json":
        prefix = json.dumps(head, ensure_ascii=False, indent=2)[:-2] + ',\n  "paths": {\n'
        between = ('  },\n  "components": {\n    "securitySchemes": ' +
                   json.dumps(security, indent=2).replace("\n", "\n    ") + ',\n    "schemas": {\n')
        suffix = '    }\n  },\n  "x-padding": "', '"\n}\n'
    else:
        prefix = yaml.dump(head, Dumper=NoAliases, sort_keys=False, allow_unicode=True, width=4096) + "paths:\n"
        between = "components:\n  securitySchemes:\n" + "".join(
            member(form, rng, key, value, 2) for key, value in security.items()) + "  schemas:\n"
        suffix = "x-padding: p", "\n"
    paths = []
    schemas = [member(form, rng, key, value, 3) for key, value in shared.items()]
    names = list(shared)
    used = sum(encoded_size(text) for text in [prefix, between, suffix[0], suffix[1]] + schemas)
    reserve = 4000  # room for the last schema, whose size is known only once it is written
    number = 0
    while True:
        number += 1
        resource = "%s%d" % (slug(rng).strip("{}:"), number)
        model = resource[0].upper() + resource[1:]
        tag = rng.choice(head["tags"])["name"]
        own = [model] * 120 + names  # most operations name their own resource's schema
        collection_path = {method: operation(rng, resource, method, own, [], tag) for method in ("get", "post")}
        item_path = {method: operation(rng, resource + "_item", method, own, [resource + "Id"], tag)
                     for method in rng.sample(["get", "put", "patch", "delete"], rng.randint(1, 4))}
        new_paths = [member(form, rng, "/" + resource, collection_path, 1),
                     member(form, rng, "/%s/{%sId}" % (resource, resource), item_path, 1)]
        new_schema = member(form, rng, model, object_schema(rng, 0, rng.randint(4, 16)), 3)
        grown = sum(encoded_size(text) for text in new_paths + [new_schema])
        if used + grown + reserve > size:
            break
        paths.extend(new_paths)
        schemas.append(new_schema)
        used += grown
    # The last schema closes the mapping: in JSON without its comma; so does the last path.
    last = member(form, rng, "Padding", {"type": "string", "description": "the padding"}, 3)
    if form == "json":
        last = last[:-2] + "\n"
        paths[-1] = paths[-1][:-2] + "\n"
        used -= 1
    pad = size - used - encoded_size(last)
    if pad < 0:
        raise SystemExit("generate.py: size %d is too small" % size)
    return prefix + "".join(paths) + between + "".join(schemas) + last + suffix[0] + "p" * pad + suffix[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["collection", "environment", "openapi-json", "openapi-yaml"])
    parser.add_argument("size", type=int, help="exact size of the file in bytes")
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=14)
    args = parser.parse_args()
    if args.kind.startswith("openapi-"):
        text = openapi(args.size, args.seed, args.kind[len("openapi-"):])
    else:
        text = (collection if args.kind == "collection" else environment)(args.size, args.seed)
    data = text.encode("utf-8")
    if len(data) != args.size:
        sys.exit("generate.py: wrote %d bytes instead of %d" % (len(data), args.size))
    with open(args.out, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
