#!/usr/bin/env python3
"""Checks the release's VEX documents against its bill of materials.

  check_vex.py SCHEMA_DIR PACKAGEURL_JS BILL OPENVEX CYCLONEDX_VEX

SCHEMA_DIR holds CycloneDX's schemas and PACKAGEURL_JS the npm package packageurl-js, both as
release/cyclonedx_schemas.sh installs them. The OpenVEX document must carry the fields that
OpenVEX requires (@context, @id, author, timestamp, version, statements) and each statement a
vulnerability name, products by @id, a status, a justification or impact statement when not
affected and an action statement when affected; the CycloneDX VEX must be valid against its
schema, each analysis resolved, not_affected with a justification, or exploitable, pointing at
the bill's components by BOM-Link. Every purl, the bill's and the statements', must parse with
packageurl-js and name its component's version; each statement's product must be a component of
the bill. Both documents, and the bill's own vulnerabilities, must state the same, and a
statement must exist for every CVE of curl's table (release/curl_vulnerabilities.txt) and of
the other components' facts whose range holds the shipped version.
"""

import json
import os
import re
import subprocess
import sys
import urllib.parse

import check_sbom
import release_vex

OPENVEX_STATUSES = ("not_affected", "affected", "fixed", "under_investigation")
OPENVEX_JUSTIFICATIONS = ("component_not_present", "vulnerable_code_not_present",
                          "vulnerable_code_not_in_execute_path",
                          "vulnerable_code_cannot_be_controlled_by_adversary",
                          "inline_mitigations_already_exist")
CYCLONEDX_STATES = {"resolved": "fixed", "not_affected": "not_affected",
                    "exploitable": "affected"}
RFC3339 = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$")

# packageurl-js's parse of each purl given on standard input, one a line.
PARSE_PURLS = """
const {PackageURL} = require(process.argv[1]);
const lines = require("fs").readFileSync(0, "utf8").split("\\n").filter(Boolean);
console.log(JSON.stringify(lines.map((purl) => {
  try {
    const parsed = PackageURL.fromString(purl);
    return {type: parsed.type, name: parsed.name, version: parsed.version};
  } catch (error) {
    return {error: error.message};
  }
})));
"""


def openvex_problems(document):
    problems = []
    if not str(document.get("@context", "")).startswith("https://openvex.dev/ns/"):
        problems.append("@context: not an OpenVEX context")
    for field in ("@id", "author"):
        if not isinstance(document.get(field), str) or not document[field]:
            problems.append(f"{field}: missing")
    if not RFC3339.match(str(document.get("timestamp", ""))):
        problems.append("timestamp: not an RFC 3339 time")
    if not isinstance(document.get("version"), int) or document["version"] < 1:
        problems.append("version: not a whole number from 1")
    statements = document.get("statements")
    if not isinstance(statements, list) or not statements:
        return problems + ["statements: none"]
    for index, statement in enumerate(statements):
        where = f"statements/{index}"
        name = statement.get("vulnerability", {}).get("name")
        if not name:
            problems.append(f"{where}: no vulnerability name")
        products = statement.get("products", [])
        if not products or not all(isinstance(p, dict) and p.get("@id") for p in products):
            problems.append(f"{where} ({name}): products without @id")
        status = statement.get("status")
        if status not in OPENVEX_STATUSES:
            problems.append(f"{where} ({name}): status {status}")
        justification = statement.get("justification")
        if justification is not None and justification not in OPENVEX_JUSTIFICATIONS:
            problems.append(f"{where} ({name}): justification {justification}")
        if justification is not None and status != "not_affected":
            problems.append(f"{where} ({name}): a justification for status {status}")
        if status == "not_affected" and not (justification or statement.get("impact_statement")):
            problems.append(f"{where} ({name}): not_affected without a justification or an "
                            "impact statement")
        if status == "affected" and not statement.get("action_statement"):
            problems.append(f"{where} ({name}): affected without an action statement")
    return problems


def bill_components(bill):
    return {component["bom-ref"]: component for component in bill.get("components", [])
            if component.get("scope") == "required"}


def cyclonedx_vex_problems(document, bill):
    problems = []
    serial = bill.get("serialNumber", "").removeprefix("urn:uuid:")
    components = bill_components(bill)
    for vulnerability in document.get("vulnerabilities", []):
        cve = vulnerability.get("id")
        problems += check_sbom.analysis_problems(vulnerability, tuple(CYCLONEDX_STATES))
        for affected in vulnerability.get("affects", []):
            link = re.fullmatch(r"urn:cdx:([^/]+)/\d+#(.+)", affected.get("ref", ""))
            if not link or link.group(1) != serial or \
                    urllib.parse.unquote(link.group(2)) not in components:
                problems.append(f"{cve}: {affected.get('ref')} is no component of the bill "
                                f"{bill.get('serialNumber')}")
    return problems


def parsed_purls(packageurl_js, purls):
    result = subprocess.run(["node", "-e", PARSE_PURLS, os.path.abspath(packageurl_js)],
                            input="\n".join(purls), capture_output=True, text=True, check=True,
                            timeout=60)
    return dict(zip(purls, json.loads(result.stdout)))


def purl_problems(packageurl_js, bill, openvex):
    components = bill_components(bill)
    by_purl = {component.get("purl"): component for component in components.values()}
    products = [product.get("@id") for statement in openvex.get("statements", [])
                for product in statement.get("products", [])]
    wanted = sorted({purl for purl in list(by_purl) + products if purl})
    parsed = parsed_purls(packageurl_js, wanted)
    problems = []
    for purl in wanted:
        if "error" in parsed[purl]:
            problems.append(f"{purl}: not a package URL ({parsed[purl]['error']})")
    for purl, component in by_purl.items():
        if purl and "error" not in parsed[purl] and \
                parsed[purl]["version"] != component.get("version") and \
                release_vex.upstream_release(parsed[purl]["version"] or "") != \
                release_vex.upstream_release(component.get("version", "")):
            problems.append(f"{purl}: names version {parsed[purl]['version']}, the component "
                            f"{component.get('version')}")
    for purl in sorted(set(products) - set(by_purl)):
        problems.append(f"{purl}: a product that is no component of the bill")
    return problems


def stated(openvex, cyclonedx, bill):
    """(CVE, purl) -> OpenVEX status, from each document."""
    components = bill_components(bill)
    from_openvex = {(statement.get("vulnerability", {}).get("name"), product.get("@id")):
                    statement.get("status")
                    for statement in openvex.get("statements", [])
                    for product in statement.get("products", [])}
    from_cyclonedx = {}
    for vulnerability in cyclonedx.get("vulnerabilities", []):
        for affected in vulnerability.get("affects", []):
            ref = urllib.parse.unquote(affected.get("ref", "").partition("#")[2])
            if ref in components:
                from_cyclonedx[(vulnerability.get("id"), components[ref].get("purl"))] = \
                    CYCLONEDX_STATES.get(vulnerability.get("analysis", {}).get("state"))
    return from_openvex, from_cyclonedx


def coverage_problems(from_openvex, bill, curl_table, others):
    """The CVEs in range of a shipped component that neither document states."""
    problems = []
    by_key = {ref.removeprefix("component:"): component
              for ref, component in bill_components(bill).items()}
    expected = []
    curl = by_key.get("curl")
    if curl is not None:
        expected += [(entry.cve, curl) for entry in curl_table
                     if release_vex.in_range(release_vex.upstream_release(curl["version"]),
                                             entry.first, entry.last)]
    for fact in others:
        component = by_key.get(fact.component)
        if component is not None and release_vex.in_range(
                release_vex.upstream_release(component["version"]), fact.first, fact.last):
            expected.append((fact.cve, component))
    for cve, component in expected:
        if (cve, component.get("purl")) not in from_openvex:
            problems.append(f"{cve}: in range of {component['name']} {component['version']} "
                            "but without a statement")
    return problems


def problems_of(schema_dir, packageurl_js, bill, openvex, cyclonedx,
                curl_table=None, others=release_vex.OTHER_VULNERABILITIES):
    curl_table = release_vex.read_curl_table() if curl_table is None else curl_table
    store = check_sbom.schema_store(schema_dir)
    problems = [f"OpenVEX: {problem}" for problem in openvex_problems(openvex)]
    problems += [f"CycloneDX VEX: {problem}" for problem in
                 check_sbom.schema_problems(cyclonedx, store, cyclonedx.get("specVersion", "")) +
                 cyclonedx_vex_problems(cyclonedx, bill)]
    problems += purl_problems(packageurl_js, bill, openvex)
    from_openvex, from_cyclonedx = stated(openvex, cyclonedx, bill)
    for key in sorted(set(from_openvex) | set(from_cyclonedx), key=str):
        if from_openvex.get(key) != from_cyclonedx.get(key):
            problems.append(f"{key[0]} in {key[1]}: OpenVEX states {from_openvex.get(key)}, "
                            f"CycloneDX VEX {from_cyclonedx.get(key)}")
    problems += coverage_problems(from_openvex, bill, curl_table, others)
    in_bill = {(vulnerability.get("id"), affected.get("ref")):
               vulnerability.get("analysis", {}).get("state")
               for vulnerability in bill.get("vulnerabilities", [])
               for affected in vulnerability.get("affects", [])}
    in_vex = {(vulnerability.get("id"), affected.get("ref", "").partition("#")[2]):
              vulnerability.get("analysis", {}).get("state")
              for vulnerability in cyclonedx.get("vulnerabilities", [])
              for affected in vulnerability.get("affects", [])}
    for key in sorted(set(in_bill) ^ set(in_vex) | {key for key in in_bill
                                                     if in_bill[key] != in_vex.get(key)}):
        problems.append(f"{key[0]} in {key[1]}: the bill of materials states "
                        f"{in_bill.get(key)}, the CycloneDX VEX {in_vex.get(key)}")
    return problems


def main(argv):
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    documents = []
    for path in argv[3:]:
        with open(path, encoding="utf-8") as file:
            documents.append(json.load(file))
    problems = problems_of(argv[1], argv[2], *documents)
    for problem in problems:
        print(f"{argv[0]}: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"{argv[4]}, {argv[5]}: {len(documents[1]['statements'])} statements, valid and "
          "agreeing with the bill of materials")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
