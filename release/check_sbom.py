#!/usr/bin/env python3
"""Checks a CycloneDX JSON bill of materials against the format's published JSON schema, with the
SPDX licence list it refers to, both read from SCHEMA_DIR (res/schema/ of the npm package
@cyclonedx/cyclonedx-library); no reference is fetched from the network. Beyond the schema, which
takes a licence expression as any string: every identifier in an expression must be on that SPDX
list; every required component must carry a version, a licence, a source file's SHA-256, a package
URL of that version and the CPEs under which the NVD files its product (NVD_PRODUCTS, this
check's own table); each stated vulnerability must be analysed as resolved, not_affected with a
justification, or exploitable; one resolved must be fixed by a patch in the affected component's
pedigree or named by the Debian changelog its pedigree's notes cite, and a CVE that such a patch
fixes cannot be stated as exploitable. Run with Debian's python3-jsonschema.
  check_sbom.py SCHEMA_DIR SBOM
"""

import json
import os
import re
import sys
import urllib.parse

import jsonschema

import release_sbom
import release_vex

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


# By component key: (vendor, product) as the NVD's CPE dictionary names each, the one scanners
# read first; an empty list for a component the dictionary has no product for.
NVD_PRODUCTS = {
    "curl": [("haxx", "curl"), ("haxx", "libcurl")],
    "re2": [],
    "icu": [("icu-project", "international_components_for_unicode")],
    "zlib": [("zlib", "zlib")],
    "winpthreads": [],
    "mingw-w64-runtime": [],
    "gcc-runtime-libraries": [("gnu", "gcc")],
    "unicode-character-database": [],
}


def expected_cpes(component):
    """The CPEs of a component of this key and package URL, for the upstream release the purl
    names."""
    key = component.get("bom-ref", "").removeprefix("component:")
    products = NVD_PRODUCTS.get(key)
    match = re.match(r"pkg:(\w+)/[^@]*@([^?#]*)", component.get("purl", ""))
    if products is None or not match:
        return None
    version = urllib.parse.unquote(match.group(2))
    upstream = release_vex.upstream_release(version) if match.group(1) == "deb" else version
    return [f"cpe:2.3:a:{vendor}:{product}:{upstream}:*:*:*:*:*:*:*"
            for vendor, product in products]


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
            problems.append(f"{name}: check_sbom.py knows no NVD product of "
                            f"{component.get('bom-ref')}")
            continue
        given = [evidence.get("concludedValue")
                 for evidence in component.get("evidence", {}).get("identity", [])
                 if evidence.get("field") == "cpe"]
        if component.get("cpe") != (expected[0] if expected else None) or given != expected:
            problems.append(f"{name}: CPE {component.get('cpe')} and identity evidence {given}, "
                            f"expected {expected}")
    return problems


STATES = ("resolved", "not_affected", "exploitable")


def analysis_problems(vulnerability, states):
    """What is wrong with a CycloneDX vulnerability's analysis: a state not among `states`, or
    not_affected without the justification that says why."""
    cve = vulnerability.get("id")
    analysis = vulnerability.get("analysis", {})
    state = analysis.get("state")
    problems = []
    if state not in states:
        problems.append(f"{cve}: analysis state {state}, not one of {', '.join(states)}")
    if state == "not_affected" and not analysis.get("justification"):
        problems.append(f"{cve}: not_affected without a justification")
    return problems


def vulnerability_problems(document):
    """Each stated CVE's analysis, and a resolved one against what the affected component's
    pedigree says was fixed: its patches, and the CVEs its notes cite from Debian's changelog."""
    problems = []
    patched, from_changelog = set(), set()
    for component in document.get("components", []):
        ref = component.get("bom-ref")
        patches = component.get("pedigree", {}).get("patches", [])
        for patch in patches:
            for issue in patch.get("resolves", []):
                if issue.get("type") == "security":
                    patched.add((ref, issue.get("id")))
        notes = component.get("pedigree", {}).get("notes", "")
        if release_sbom.CHANGELOG_NOTE in notes:
            cited = notes.split(release_sbom.CHANGELOG_NOTE, 1)[1].split(". ", 1)[0]
            from_changelog |= {(ref, cve) for cve in re.findall(r"CVE-\d{4}-\d{4,}", cited)}
        if patches and not any(ancestor.get("purl", "").startswith("pkg:deb/")
                               for ancestor in component["pedigree"].get("ancestors", [])):
            problems.append(f"{component.get('name', '?')}: patches without the Debian source "
                            "package they come from among its ancestors")
    for vulnerability in document.get("vulnerabilities", []):
        cve = vulnerability.get("id")
        state = vulnerability.get("analysis", {}).get("state")
        problems += analysis_problems(vulnerability, STATES)
        for affected in vulnerability.get("affects", []):
            ref = affected.get("ref")
            if state == "resolved" and (ref, cve) not in patched | from_changelog:
                problems.append(f"{cve}: stated as resolved in {ref}, but no patch in its "
                                "pedigree resolves it and Debian's changelog does not name it")
            if state == "exploitable" and (ref, cve) in patched:
                problems.append(f"{cve}: stated as exploitable in {ref}, but a patch in its "
                                "pedigree resolves it")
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
          f"{len(document.get('vulnerabilities', []))} vulnerabilities analysed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
