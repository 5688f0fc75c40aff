#!/usr/bin/env python3
"""Writes the bill of materials of the Windows release, CycloneDX 1.6 JSON.

  release_sbom.py BUILD_DIR ZIP OUTPUT

ZAB is the document's subject, with the SHA-256 of the zipped zab.exe (the signed one, in a
signed release) and of the zip. Each component linked into zab.exe (scripts/release_components.py,
from the build's link map) is listed with its version, its licence as an SPDX expression and its
source files with their SHA-256; the packages of the toolchain that built it are listed as
excluded (not in the program), with the versions installed. The same inputs give the same bytes: the time is SOURCE_DATE_EPOCH, the serial number
is derived from the content, and every list has a fixed order.
"""

import datetime
import hashlib
import json
import os
import subprocess
import sys
import urllib.parse
import uuid
import zipfile

import release_components


# The SHA-256 of the unsigned zab.exe, under this property of the document's subject.
UNSIGNED_PROGRAM_PROPERTY = "zab:unsigned-program:sha256"


def purl_version(version):
    return urllib.parse.quote(version, safe="")


def linked_component(component):
    return {
        "type": "library",
        "bom-ref": f"component:{component.key}",
        "name": component.name,
        "version": component.version,
        "description": component.description,
        "scope": "required",
        "licenses": [{"expression": component.spdx}],
        "externalReferences": [{
            "type": "source-distribution",
            "url": url,
            "hashes": [{"alg": "SHA-256", "content": sha256}],
        } for _, sha256, url in component.sources],
        "properties": [
            {"name": "zab:source", "value": component.source_note},
            {"name": "zab:linked-files", "value": " ".join(component.linked_files)},
        ],
    }


def toolchain_component(package):
    version, architecture = release_components.installed(
        package, "${Version} ${Architecture}").split()
    return {
        "type": "application",
        "bom-ref": f"toolchain:{package}",
        "name": package,
        "version": version,
        "description": "a Debian package of the toolchain that built the release",
        "scope": "excluded",
        "purl": f"pkg:deb/debian/{package}@{purl_version(version)}?arch={architecture}"
                "&distro=debian-12",
        "properties": [{"name": "zab:role", "value": "build toolchain"}],
    }


def bill_of_materials(build_dir, zip_path):
    linked, _ = release_components.components(build_dir)
    version = release_components.cmake_cache(build_dir, "CMAKE_PROJECT_VERSION")
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    stamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    document = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "version": 1,
        "metadata": {
            "timestamp": stamp.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {
                "type": "application",
                "bom-ref": "zab",
                "name": "zab",
                "version": version,
                "description": "ZAB for Windows: free course coupon links, gathered into one file",
                "licenses": [{"license": {"id": "MIT"}}],
                "hashes": [{"alg": "SHA-256", "content": shipped_program_sha256(zip_path)}],
                # What anyone's rebuild gives, and a signed zab.exe without its signature.
                "properties": [{
                    "name": UNSIGNED_PROGRAM_PROPERTY,
                    "value": release_components.sha256_of(os.path.join(build_dir, "zab.exe")),
                }],
                "externalReferences": [{
                    "type": "distribution",
                    "url": os.path.basename(zip_path),
                    "hashes": [{"alg": "SHA-256",
                                "content": release_components.sha256_of(zip_path)}],
                }],
            },
        },
        "components": [linked_component(component) for component in linked] +
                      [toolchain_component(package)
                       for package in release_components.TOOLCHAIN_PACKAGES],
        "dependencies": [{"ref": "zab",
                          "dependsOn": [f"component:{component.key}" for component in linked]}] +
                        [{"ref": f"component:{component.key}"} for component in linked],
    }
    content = json.dumps(document, sort_keys=True).encode()
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "sha256:" + hashlib.sha256(content).hexdigest())
    document["serialNumber"] = f"urn:uuid:{serial}"
    return json.dumps(document, indent=2, sort_keys=True, ensure_ascii=False) + "\n"


def shipped_program_sha256(zip_path):
    """The zipped zab.exe's: the signed one, in a signed release."""
    with zipfile.ZipFile(zip_path) as archive:
        return hashlib.sha256(archive.read("zab.exe")).hexdigest()


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        text = bill_of_materials(argv[1], argv[2])
    except (release_components.ReleaseError, subprocess.SubprocessError) as error:
        print(f"{argv[0]}: {error}", file=sys.stderr)
        return 1
    with open(argv[3], "w", encoding="utf-8") as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
