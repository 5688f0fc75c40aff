#!/usr/bin/env python3
"""Writes the bill of materials of the Windows release, CycloneDX 1.6 JSON.

  release_sbom.py BUILD_DIR ZIP OUTPUT

ZAB is the document's subject, with the SHA-256 of the zipped zab.exe (the signed one, in a
signed release) and of the zip. Each component linked into zab.exe (release/release_components.py,
from the build's link map) is listed with its version, its licence as an SPDX expression, its
source files with their SHA-256, and the names vulnerability scanners match it by: a package URL
and, where the NVD names the product, its CPEs. A component built from a Debian source package
has that package as its pedigree, with the Debian patches applied to it (each with the raw patch
as its diff and the CVEs it fixes) and the CVEs that Debian's changelog names as fixed in that
version. The document's vulnerabilities are the release's VEX statements (release/release_vex.py),
each analysed as resolved, not_affected with its justification, or exploitable. The packages of
the toolchain that built it are the formulation: how the release was made, not what it holds,
with the versions installed. The same inputs give the same bytes: the time is SOURCE_DATE_EPOCH,
the serial number is derived from the content, and every list has a fixed order.
"""

import dataclasses
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.parse
import uuid
import zipfile

import release_components
import release_vex
from windows_build import debian_archive

# As grype and osv-scanner read the Debian release from a purl's distro qualifier: that of the
# packages installed here, which built the release or are linked into it.
DISTRO = "debian-12"
NVD_ENTRY = release_vex.NVD_ENTRY
# CycloneDX gives a patch no name, only its diff's URL, which a reader fetches as the patch
# itself: Debsources serves a source package's files, byte for byte, under /data/.
DEBIAN_SOURCES_DATA = "https://sources.debian.org/data/"
# The SHA-256 of the unsigned zab.exe, under this property of the document's subject.
UNSIGNED_PROGRAM_PROPERTY = "zab:unsigned-program:sha256"


@dataclasses.dataclass(frozen=True)
class Identity:
    # The upstream release's tarball, from the version as the component gives it; None for a
    # component that is Debian's binary package, named by its Debian source package instead.
    download_url: object = None
    # (vendor, product) as the NVD's CPE dictionary names the product; the first is the one
    # scanners read from the component's cpe field.
    cpe_products: tuple = ()


# By component key (release/release_components.py). The CPE names are those of the NVD's CPE
# dictionary; RE2, winpthreads, the MinGW-w64 runtime and the Unicode data have none there.
IDENTITIES = {
    "curl": Identity(lambda version: f"https://curl.se/download/curl-{version}.tar.gz",
                     (("haxx", "curl"), ("haxx", "libcurl"))),
    "re2": Identity(lambda version: "https://github.com/google/re2/archive/refs/tags/"
                    f"{version[:4]}-{version[4:6]}-{version[6:]}.tar.gz"),
    "icu": Identity(lambda version: "https://github.com/unicode-org/icu/releases/download/"
                    f"release-{version.replace('.', '-')}/icu4c-{version.replace('.', '_')}"
                    "-src.tgz",
                    (("icu-project", "international_components_for_unicode"),)),
    "zlib": Identity(lambda version: "https://github.com/madler/zlib/releases/download/"
                     f"v{version}/zlib-{version}.tar.gz", (("zlib", "zlib"),)),
    "winpthreads": Identity(),
    "mingw-w64-runtime": Identity(),
    "gcc-runtime-libraries": Identity(cpe_products=(("gnu", "gcc"),)),
    "unicode-character-database": Identity(),
}


def purl_version(version):
    return urllib.parse.quote(version, safe="")


def debian_purl(package, version, qualifiers):
    """A Debian package's purl, its qualifiers sorted by key as purl's canonical form has them."""
    return (f"pkg:deb/debian/{package}@{purl_version(version)}?" +
            "&".join(f"{key}={value}" for key, value in sorted(qualifiers.items())))


upstream_of = release_vex.upstream_release


def cpe(vendor, product, version):
    return f"cpe:2.3:a:{vendor}:{product}:{version}:*:*:*:*:*:*:*"


def debian_source_of(component):
    """(source package, version) of a component that is Debian's binary package."""
    entry = next(entry for entry in release_components.DEBIAN_COMPONENTS
                 if entry["name"] == component.name)
    source = release_components.debian_sources(entry)[0]
    return source.package, source.version


def identity_fields(component):
    """The component's purl and CPEs."""
    identity = IDENTITIES.get(component.key)
    if identity is None:
        raise release_components.ReleaseError(
            f"release/release_sbom.py has no package URL for the component {component.key}")
    if identity.download_url is not None:
        upstream = component.version
        url = urllib.parse.quote(identity.download_url(upstream), safe=":/")
        purl = f"pkg:generic/{component.key}@{purl_version(upstream)}?download_url={url}"
    else:
        package, version = debian_source_of(component)
        upstream = upstream_of(version)
        purl = debian_purl(package, version, {"arch": "source", "distro": DISTRO})
    cpes = [cpe(vendor, product, upstream) for vendor, product in identity.cpe_products]
    return purl, cpes


cves_resolved_by = release_vex.cves_resolved_by
cve_text = release_vex.cve_text


def patch_type(patch, resolves_cves):
    """CycloneDX's patch type from the DEP-3 header: its Origin when it has one; else a commit
    exported by git, or one a Debian maintainer says is backported, or a CVE's fix, is taken
    from upstream ("backport"), and anything else is Debian's own ("unofficial")."""
    origin = re.search(r"^Origin:\s*([A-Za-z]+)", patch.header, re.M | re.I)
    if origin and origin.group(1).lower() in ("upstream", "backport"):
        return "backport"
    if origin:
        return "unofficial"
    commit = re.match(r"From [0-9a-f]{40} Mon Sep 17 00:00:00 2001$", patch.header, re.M)
    backported = re.search(r"^Backported[- ](by|to)\b", patch.header, re.M | re.I)
    return "backport" if commit or backported or resolves_cves else "unofficial"


def patch_url(package, version, name):
    return (f"{DEBIAN_SOURCES_DATA}{debian_archive.pool_folder(package)}/"
            f"{urllib.parse.quote(version, safe='+~')}/debian/patches/{name}")


def source_qualifiers(component):
    """The purl qualifiers of the Debian source a component was built from: its release only
    when the pins name a numbered one, since a scanner reads the qualifier as a release's."""
    qualifiers = {"arch": "source"}
    if component.debian_release.startswith("debian-"):
        qualifiers["distro"] = component.debian_release
    return qualifiers


def pedigree(component, changelog):
    package, version = component.debian_package, component.debian_version
    dsc = [(sha256, url) for file, sha256, url in component.sources if file.endswith(".dsc")]
    ancestor = {
        "type": "library",
        "name": package,
        "version": version,
        "description": f"Debian's source package {package} {version}",
        "purl": debian_purl(package, version, source_qualifiers(component)),
        "externalReferences": [{
            "type": "source-distribution",
            "url": url,
            "hashes": [{"alg": "SHA-256", "content": sha256}],
        } for sha256, url in dsc],
    }
    patches = []
    for patch in component.patches:
        cves = cves_resolved_by(patch)
        entry = {
            "type": patch_type(patch, cves),
            "diff": {"url": patch_url(package, version, patch.name)},
        }
        if cves:
            entry["resolves"] = [{
                "type": "security",
                "id": cve_text(number),
                "source": {"name": "NVD", "url": NVD_ENTRY + cve_text(number)},
            } for number in cves]
        patches.append(entry)
    result = {"ancestors": [ancestor], "patches": patches}
    notes = []
    if changelog:
        notes.append(f"{CHANGELOG_NOTE} " +
                     ", ".join(f"{cve} ({changelog[cve]})"
                               for cve in sorted(changelog, key=release_vex.cve_number)))
    if component.left_out:
        notes.append("Debian's patches not applied: " +
                     "; ".join(f"{name} ({reason})" for name, reason in component.left_out))
    if notes:
        result["notes"] = ". ".join(notes)
    return result


# How the pedigree's notes begin the CVEs that Debian's changelog names as fixed, each with the
# Debian version whose entry names it; release/check_sbom.py reads them back.
CHANGELOG_NOTE = "Fixed according to Debian's changelog:"


def linked_component(component, changelog=None):
    purl, cpes = identity_fields(component)
    entry = {
        "type": "library",
        "bom-ref": f"component:{component.key}",
        "name": component.name,
        "version": component.version,
        "description": component.description,
        "scope": "required",
        "purl": purl,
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
    if cpes:
        # The format has one cpe field; the NVD files some of a product's CVEs under a second
        # name (curl's library as libcurl), which identity evidence carries beside the first.
        entry["cpe"] = cpes[0]
        entry["evidence"] = {"identity": [{"field": "cpe", "concludedValue": name}
                                          for name in cpes]}
    if component.debian_package is not None:
        entry["pedigree"] = pedigree(component, changelog or {})
        entry["properties"] += [{"name": "zab:debian-patch",
                                 "value": f"{patch.name} sha256:{patch.sha256}"}
                                for patch in component.patches]
    return entry


def formulation(toolchain):
    """How the release was made: the packages of the toolchain that built it, installed here."""
    return [{
        "bom-ref": "formula:windows-release",
        "components": toolchain,
        "workflows": [{
            "bom-ref": "workflow:windows-release",
            "uid": "release/release_windows.sh",
            "name": "release/release_windows.sh",
            "description": "cross-builds zab.exe with these packages and makes the release",
            "taskTypes": ["build", "release"],
        }],
    }]


def toolchain_component(package):
    version, architecture = release_components.installed(
        package, "${Version} ${Architecture}").split()
    return {
        "type": "application",
        "bom-ref": f"toolchain:{package}",
        "name": package,
        "version": version,
        "description": "a Debian package of the toolchain that built the release",
        "purl": debian_purl(package, version, {"arch": architecture, "distro": DISTRO}),
    }


def document(linked, toolchain, version, epoch, program_sha256, unsigned_sha256, zip_name,
             zip_sha256, statements=(), changelogs=None):
    """The bill as a JSON object, its serial number derived from the rest; statements are
    release_vex's, changelogs the CVEs Debian's changelog names by component key."""
    changelogs = changelogs or {}
    stamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    result = {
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
                "hashes": [{"alg": "SHA-256", "content": program_sha256}],
                # What anyone's rebuild gives, and a signed zab.exe without its signature.
                "properties": [{"name": UNSIGNED_PROGRAM_PROPERTY, "value": unsigned_sha256}],
                "externalReferences": [{
                    "type": "distribution",
                    "url": zip_name,
                    "hashes": [{"alg": "SHA-256", "content": zip_sha256}],
                }],
            },
        },
        "components": [linked_component(component, changelogs.get(component.key))
                       for component in linked],
        "dependencies": [{"ref": "zab",
                          "dependsOn": [f"component:{component.key}" for component in linked]}] +
                        [{"ref": f"component:{component.key}"} for component in linked],
    }
    if toolchain:
        result["formulation"] = formulation(toolchain)
    if statements:
        result["vulnerabilities"] = [
            release_vex.cyclonedx_vulnerability(statement, f"component:{statement.component}")
            for statement in statements]
    content = json.dumps(result, sort_keys=True).encode()
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "sha256:" + hashlib.sha256(content).hexdigest())
    result["serialNumber"] = f"urn:uuid:{serial}"
    return result


def text_of(bill):
    return json.dumps(bill, indent=2, sort_keys=True, ensure_ascii=False) + "\n"


def bill_of_materials(build_dir, zip_path):
    linked, _ = release_components.components(build_dir)
    facts = release_vex.build_facts(
        build_dir, linked, {component.key: identity_fields(component)[0] for component in linked})
    return text_of(document(
        linked, [toolchain_component(package) for package in release_components.TOOLCHAIN_PACKAGES],
        release_components.cmake_cache(build_dir, "CMAKE_PROJECT_VERSION"),
        int(os.environ["SOURCE_DATE_EPOCH"]), shipped_program_sha256(zip_path),
        release_components.sha256_of(os.path.join(build_dir, "zab.exe")),
        os.path.basename(zip_path), release_components.sha256_of(zip_path),
        release_vex.statements(facts, release_vex.read_curl_table()),
        {component.key: component.changelog_cves for component in facts.components}))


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
