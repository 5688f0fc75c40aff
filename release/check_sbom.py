#!/usr/bin/env python3
"""Checks a CycloneDX JSON bill of materials against the format's published JSON schema, with the
SPDX licence list it refers to, both read from SCHEMA_DIR (res/schema/ of the npm package
@cyclonedx/cyclonedx-library); no reference is fetched from the network. Beyond the schema, which
takes a licence expression as any string: every identifier in an expression must be on that SPDX
list; every required component must carry a version, a licence, a source file's SHA-256, a package
URL of that version and the CPEs that release/release_sbom.py names it by; and the CVEs stated in
the vulnerabilities must be exactly those that a patch in the affected component's pedigree
resolves, each resolved with that pedigree. Run with Debian's python3-jsonschema.
  check_sbom.py SCHEMA_DIR SBOM
"""

import json
import os
import re
import sys
import urllib.parse

import jsonschema

import release_sbom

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


def expected_cpes(component):
    """The CPEs that release/release_sbom.py gives a component of this key and package URL."""
    key = component.get("bom-ref", "").removeprefix("component:")
    identity = release_sbom.IDENTITIES.get(key)
    match = re.match(r"pkg:(\w+)/[^@]*@([^?#]*)", component.get("purl", ""))
    if identity is None or not match:
        return None
    version = urllib.parse.unquote(match.group(2))
    upstream = release_sbom.upstream_of(version) if match.group(1) == "deb" else version
    return [release_sbom.cpe(vendor, product, upstream)
            for vendor, product in identity.cpe_products]


def identity_problems(document):
    problems = []
    for component in document.get("components", []):
        if component.get("scope") != "required":
            continue
        name = component.get("name", "?")
        purl = component.get("purl", "")
        match = re.match(r"pkg:[a-z][a-z0-9.+-]*/[^@]+@([^?#]+)", purl)
        if not match:
            problems.append(f"{name}: no package URL with a version")
            continue
        if urllib.parse.unquote(match.group(1)) != component.get("version"):
            problems.append(f"{name}: the package URL {purl} names another version than "
                            f"{component.get('version')}")
        expected = expected_cpes(component)
        if expected is None:
            problems.append(f"{name}: release/release_sbom.py names no identity for "
                            f"{component.get('bom-ref')}")
            continue
        given = [evidence.get("concludedValue")
                 for evidence in component.get("evidence", {}).get("identity", [])
                 if evidence.get("field") == "cpe"]
        if component.get("cpe") != (expected[0] if expected else None) or given != expected:
            problems.append(f"{name}: CPE {component.get('cpe')} and identity evidence {given}, "
                            f"expected {expected}")
    return problems


def vulnerability_problems(document):
    """Each stated CVE against the patches of the affected components' pedigrees, both ways."""
    problems = []
    resolved = set()
    for component in document.get("components", []):
        patches = component.get("pedigree", {}).get("patches", [])
        for patch in patches:
            for issue in patch.get("resolves", []):
                if issue.get("type") == "security":
                    resolved.add((component.get("bom-ref"), issue.get("id")))
        if patches and not any(ancestor.get("purl", "").startswith("pkg:deb/")
                               for ancestor in component["pedigree"].get("ancestors", [])):
            problems.append(f"{component.get('name', '?')}: patches without the Debian source "
                            "package they come from among its ancestors")
    stated = set()
    for vulnerability in document.get("vulnerabilities", []):
        cve = vulnerability.get("id")
        state = vulnerability.get("analysis", {}).get("state")
        if state != "resolved_with_pedigree":
            problems.append(f"{cve}: analysis state {state}, not resolved_with_pedigree")
        for affected in vulnerability.get("affects", []):
            stated.add((affected.get("ref"), cve))
    for ref, cve in sorted(stated - resolved):
        problems.append(f"{cve}: stated as resolved in {ref}, but no patch in its pedigree "
                        "resolves it")
    for ref, cve in sorted(resolved - stated):
        problems.append(f"{cve}: resolved by a patch in the pedigree of {ref}, but not stated in "
                        "the vulnerabilities")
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
                licence_problems(document, spdx_ids) + content_problems(document) +
                identity_problems(document) + vulnerability_problems(document))
    for problem in problems:
        print(f"{sbom}: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"{sbom}: valid CycloneDX {format_version} "
          f"({urllib.parse.urljoin(SCHEMA_ROOT, 'bom-' + format_version + '.schema.json')}), "
          f"{len(document.get('components', []))} components, "
          f"{len(document.get('vulnerabilities', []))} vulnerabilities resolved")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
