#!/usr/bin/env python3
"""Checks a CycloneDX JSON bill of materials against the format's published JSON schema, with the
SPDX licence list it refers to, both read from SCHEMA_DIR (res/schema/ of the npm package
@cyclonedx/cyclonedx-library); no reference is fetched from the network. Beyond the schema, which
takes a licence expression as any string: every identifier in an expression must be on that SPDX
list, and every required component must carry a version, a licence and a source file's SHA-256.
Run with Debian's python3-jsonschema.
  check_sbom.py SCHEMA_DIR SBOM
"""

import json
import os
import re
import sys
import urllib.parse

import jsonschema

SCHEMA_ROOT = "http://cyclonedx.org/schema/"


def schema_store(schema_dir):
    """Each schema under its $id and under its file name's URL, which the package's own
    references use."""
    store = {}
    for name in sorted(os.listdir(schema_dir)):
        if name.endswith(".schema.json"):
            with open(os.path.join(schema_dir, name), encoding="utf-8") as file:
                schema = json.load(file)
            store[SCHEMA_ROOT + name] = schema
            store[schema["$id"]] = schema
    return store


def refuse_network(uri):
    raise jsonschema.RefResolutionError(f"{uri} is not in the schema folder")


def schema_problems(document, store, format_version):
    schema = store[f"{SCHEMA_ROOT}bom-{format_version}.schema.json"]
    resolver = jsonschema.RefResolver(schema["$id"], schema, store=store,
                                      handlers={"http": refuse_network, "https": refuse_network})
    validator = jsonschema.Draft7Validator(schema, resolver=resolver,
                                           format_checker=jsonschema.draft7_format_checker)
    return [f"{'/'.join(map(str, error.absolute_path)) or '(document)'}: {error.message}"
            for error in sorted(validator.iter_errors(document), key=str)]


def licence_problems(document, spdx_ids):
    problems = []
    for component in document.get("components", []):
        for licence in component.get("licenses", []):
            expression = licence.get("expression", "")
            words = re.findall(r"[A-Za-z0-9.+-]+", expression)
            for word in words:
                if word not in ("AND", "OR", "WITH") and word not in spdx_ids and \
                        not word.startswith("LicenseRef-"):
                    problems.append(f"{component['name']}: {word} is no SPDX identifier")
    return problems


def content_problems(document):
    problems = []
    for component in document.get("components", []):
        if component.get("scope") != "required":
            continue
        name = component.get("name", "?")
        if not component.get("version"):
            problems.append(f"{name}: no version")
        if not component.get("licenses"):
            problems.append(f"{name}: no licence")
        if not any(reference.get("type") == "source-distribution" and
                   any(digest.get("alg") == "SHA-256" for digest in reference.get("hashes", []))
                   for reference in component.get("externalReferences", [])):
            problems.append(f"{name}: no source file with its SHA-256")
    if not any(component.get("scope") == "required"
               for component in document.get("components", [])):
        problems.append("no component of the program")
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    schema_dir, sbom = argv[1], argv[2]
    store = schema_store(schema_dir)
    with open(sbom, encoding="utf-8") as file:
        document = json.load(file)
    format_version = document.get("specVersion", "")
    if f"{SCHEMA_ROOT}bom-{format_version}.schema.json" not in store:
        print(f"{sbom}: no schema for specVersion '{format_version}' in {schema_dir}",
              file=sys.stderr)
        return 1
    spdx_ids = set(store[SCHEMA_ROOT + "spdx.schema.json"]["enum"])
    problems = (schema_problems(document, store, format_version) +
                licence_problems(document, spdx_ids) + content_problems(document))
    for problem in problems:
        print(f"{sbom}: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"{sbom}: valid CycloneDX {format_version} "
          f"({urllib.parse.urljoin(SCHEMA_ROOT, 'bom-' + format_version + '.schema.json')}), "
          f"{len(document.get('components', []))} components")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
