#!/usr/bin/env python3
"""Writes the Windows release's VEX documents: what each CVE that a scanner would match against
the bill of materials' components means for zab.exe, as OpenVEX (grype's --vex) and as
CycloneDX VEX (Dependency-Track).

  release_vex.py BUILD_DIR BILL OPENVEX CYCLONEDX_VEX

The CVEs are those of curl's own table (release/curl_vulnerabilities.txt) whose range holds the
shipped curl version, those that the other components' CPEs bring in (OTHER_VULNERABILITIES, by
version range), and those that Debian's changelog of a pinned source package names for its
upstream release. Each is decided from the build's facts, in this order:
  not_affected, code_not_present   the code is not in zab.exe: its protocol or feature is not in
                                   the built libcurl (its libcurl.pc), its TLS backend is not the
                                   one curl-config names, or no object file that carries it is in
                                   the link map;
  not_affected, code_not_reachable the code is there but cannot run, for the reason stated;
  resolved                         a Debian patch applied to the component fixes it, or Debian's
                                   changelog of the pinned version says it does;
  affected                         none of these: stated as such, never left out.
Each product is named by the component's purl exactly as the bill gives it; the CycloneDX
document points at the bill's components through BOM-Links to its serial number. The same
inputs give the same bytes.
"""

import dataclasses
import datetime
import hashlib
import json
import os
import re
import sys
import tarfile
import uuid

import release_components

HERE = os.path.dirname(os.path.abspath(__file__))
CURL_TABLE = os.path.join(HERE, "curl_vulnerabilities.txt")
OPENVEX_CONTEXT = "https://openvex.dev/ns/v0.2.0"
AUTHOR = "ZAB's release (release/release_vex.py)"
NVD_ENTRY = "https://nvd.nist.gov/vuln/detail/"
CVE_ID = re.compile(r"CVE-(\d{4})-(\d{4,})", re.I)

# CycloneDX's justification -> OpenVEX's.
OPENVEX_JUSTIFICATION = {
    "code_not_present": "vulnerable_code_not_present",
    "code_not_reachable": "vulnerable_code_not_in_execute_path",
}


@dataclasses.dataclass(frozen=True)
class Needs:
    """Where a vulnerable piece of code lives: the libcurl protocols, features or TLS backends
    that build it (any of each), and the object files of the component that carry it (names,
    "*" for any run of characters; any of them). The code is absent when a list that is given
    has nothing in the build."""
    protocols: tuple = ()
    features: tuple = ()
    objects: tuple = ()
    tls_backends: tuple = ()


MAIL = ("IMAP", "IMAPS", "POP3", "POP3S", "SMTP", "SMTPS")
# curl's table names an area in one word, not always spelt alike; by its lower case.
CURL_AREAS = {
    "ssh": Needs(protocols=("SCP", "SFTP")),
    "sftp": Needs(protocols=("SFTP",)),
    "ftp": Needs(protocols=("FTP", "FTPS")),
    "tftp": Needs(protocols=("TFTP",)),
    "telnet": Needs(protocols=("TELNET",)),
    "smb": Needs(protocols=("SMB", "SMBS")),
    "smtp": Needs(protocols=("SMTP", "SMTPS")),
    "imap": Needs(protocols=("IMAP", "IMAPS")),
    "mail": Needs(protocols=MAIL),
    "starttls": Needs(protocols=MAIL + ("FTP",)),
    "sasl": Needs(protocols=MAIL + ("LDAP", "LDAPS")),
    "ldap": Needs(protocols=("LDAP", "LDAPS")),
    "rtsp": Needs(protocols=("RTSP",)),
    "mqtt": Needs(protocols=("MQTT",)),
    "file": Needs(protocols=("FILE",)),
    "dict": Needs(protocols=("DICT",)),
    "gopher": Needs(protocols=("GOPHER", "GOPHERS")),
    "websocket": Needs(protocols=("WS", "WSS"), objects=("ws.c.obj",)),
    "hsts": Needs(features=("HSTS",), objects=("hsts.c.obj",)),
    "http/2": Needs(features=("HTTP2",)),
    "http/3": Needs(features=("HTTP3",)),
    "quic": Needs(features=("HTTP3",)),
    "netrc": Needs(objects=("netrc.c.obj",)),
    "digest": Needs(objects=("digest.c.obj", "http_digest.c.obj", "digest_sspi.c.obj")),
    "metalink": Needs(objects=("metalink.c.obj",)),
    "tool": Needs(objects=("tool_*",)),
}
# The curl tool's code, for a CVE that curl's table places in the tool alone.
CURL_TOOL = Needs(objects=("tool_*",))
# CVEs of one TLS backend, which curl's table files under the area "TLS" (from curl's advisory
# of each).
CURL_TLS_BACKEND_CVES = {
    "CVE-2025-14819": ("OpenSSL",),
    "CVE-2024-8096": ("GnuTLS",),
    "CVE-2025-13034": ("GnuTLS",),
    "CVE-2025-5025": ("wolfSSL",),
    "CVE-2025-4947": ("wolfSSL",),
    "CVE-2026-7009": ("SecureTransport", "AppleSecTrust"),
}


@dataclasses.dataclass(frozen=True)
class Fact:
    """A CVE that a component's CPE brings in, with the range of upstream versions it affects
    (first None: from the start) and where its code lives, or why it cannot run."""
    component: str
    cve: str
    first: object
    last: str
    where: str  # what the code is, for the statement
    needs: Needs = Needs()
    unreachable: str = None  # code_not_reachable's reason, when the code is present
    # The machines of zab.exe that the reason holds for (none given: any).
    machines: tuple = ()


# From the NVD's entries of the CVEs filed under these components' CPE names.
OTHER_VULNERABILITIES = [
    Fact("icu", "CVE-2025-5222", None, "77.1",
         "genrb, ICU's resource bundle compiler (a build tool)",
         Needs(objects=("genrb*", "parse.*", "reslist.*", "rle.*", "wrtxml.*"))),
    Fact("zlib", "CVE-2023-45853", None, "1.3",
         "minizip (zlib's contrib/minizip), not part of the zlib library",
         Needs(objects=("zip.*", "unzip.*", "ioapi.*", "mztools.*", "iowin32.*"))),
    Fact("zlib", "CVE-2026-22184", None, "1.3.1.2",
         "untgz (zlib's contrib/untgz), a sample program, not part of the zlib library",
         Needs(objects=("untgz.*",))),
    Fact("gcc-runtime-libraries", "CVE-2023-4039", None, "13.2.0",
         "the stack protector of code GCC generates for AArch64",
         unreachable="zab.exe is x86-64 code, for which GCC lays out stack frames otherwise",
         machines=("x86-64",)),
]


@dataclasses.dataclass(frozen=True)
class CurlCve:
    cve: str
    first: str
    last: str
    area: str
    scope: str  # lib, tool or both


@dataclasses.dataclass
class ComponentFacts:
    key: str
    name: str
    upstream: str  # the upstream release, as version ranges name it
    purl: str
    bom_ref: str
    linked_members: set  # object file names of this component in the link map
    patch_cves: dict  # CVE -> the Debian patches applied that fix it
    changelog_cves: dict  # CVE -> the Debian version whose changelog entry fixes it
    debian: str = None  # "source version" of the Debian source package applied


@dataclasses.dataclass
class BuildFacts:
    components: list  # ComponentFacts
    curl_protocols: set = dataclasses.field(default_factory=set)
    curl_features: set = dataclasses.field(default_factory=set)
    curl_tls_backends: set = dataclasses.field(default_factory=set)
    machine: str = "x86-64"  # of zab.exe's image, as its PE header gives it


@dataclasses.dataclass(frozen=True)
class Statement:
    cve: str
    component: str  # key
    state: str  # resolved, not_affected or affected
    justification: object  # CycloneDX's, for not_affected
    detail: str
    action: str = None  # for affected: what a user does about it


def version_key(version):
    """Comparable: "7.7" is 7.7.0, before 7.10.6."""
    parts = [int(part) for part in re.findall(r"\d+", version)]
    return tuple(parts + [0] * (6 - len(parts)))


def in_range(version, first, last):
    key = version_key(version)
    return (first is None or version_key(first) <= key) and key <= version_key(last)


def upstream_release(version):
    """The upstream release that a component's or a Debian version names: no epoch, no Debian
    revision, no repacking ("1:1.3.dfsg+really1.3.2-3" -> "1.3.2", "1.2.13+dfsg-1" -> "1.2.13")."""
    version = version.split(":", 1)[-1]
    if re.search(r"-[^-]*$", version) and re.match(r"\d", version.rpartition("-")[2]):
        version = version.rpartition("-")[0]
    version = version.rpartition("really")[2] if "really" in version else version
    return re.split(r"[+~]|\.dfsg", version)[0]


def read_curl_table(path=CURL_TABLE):
    entries = []
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 5 or not re.fullmatch(r"CVE-\d{4}-\d{4,}", fields[0]) or \
                    fields[4] not in ("lib", "tool", "both"):
                raise release_components.ReleaseError(
                    f"{path}:{number}: not '<CVE> <first> <last> <area> <lib|tool|both>'")
            entries.append(CurlCve(*fields))
    return entries


def absence(needs, component, facts):
    """Why the code that `needs` names is not in zab.exe, or None when it may be."""
    if needs.objects and not component.linked_members:
        raise release_components.ReleaseError(
            f"no object file of {component.name} read from the link map")
    reasons = []
    if needs.protocols and not set(needs.protocols) & facts.curl_protocols:
        reasons.append("the libcurl built supports none of the protocols " +
                       ", ".join(needs.protocols) + " (its libcurl.pc)")
    if needs.features and not set(needs.features) & facts.curl_features:
        reasons.append("the libcurl built has none of the features " +
                       ", ".join(needs.features) + " (its libcurl.pc)")
    if needs.tls_backends and not set(needs.tls_backends) & facts.curl_tls_backends:
        reasons.append(f"the libcurl built uses the TLS backend "
                       f"{', '.join(sorted(facts.curl_tls_backends)) or 'none'}, not " +
                       ", ".join(needs.tls_backends) + " (its curl-config)")
    if needs.objects and not any(re.fullmatch(pattern.replace(".", r"\.").replace("*", ".*"),
                                              member)
                                 for pattern in needs.objects
                                 for member in component.linked_members):
        reasons.append(f"zab.exe's link map has no object file of {component.name} named " +
                       " or ".join(needs.objects))
    return "; ".join(reasons) or None


def decide(cve, component, needs, facts, what, unreachable=None, fixed_in=None):
    missing = absence(needs, component, facts) if needs != Needs() else None
    if missing:
        return Statement(cve, component.key, "not_affected", "code_not_present",
                         f"{what}: not in zab.exe: {missing}")
    if unreachable:
        return Statement(cve, component.key, "not_affected", "code_not_reachable",
                         f"{what}: {unreachable}")
    if cve in component.patch_cves:
        return Statement(cve, component.key, "resolved", None,
                         f"fixed by Debian's {', '.join(component.patch_cves[cve])} from "
                         f"{component.debian}, applied to the source zab.exe was built from")
    if cve in component.changelog_cves:
        return Statement(cve, component.key, "resolved", None,
                         f"fixed in Debian's {component.debian}: its changelog entry of "
                         f"{component.changelog_cves[cve]} names it, and zab.exe was built from "
                         "that source")
    return Statement(cve, component.key, "affected", None,
                     f"{what}: in zab.exe and not fixed in {component.name} {component.upstream}",
                     f"update to a ZAB release built with {component.name} later than "
                     f"{fixed_in}" if fixed_in else f"update to a ZAB release with {cve} fixed")


def curl_unreachable(entry, facts):
    """Why a CVE's code in the built libcurl cannot run, from the other components linked."""
    if entry.cve == "CVE-2025-0725":
        zlib = next((c for c in facts.components if c.key == "zlib"), None)
        if zlib is not None and version_key(zlib.upstream) >= version_key("1.2.0.3"):
            return ("the overflow is in curl's handling of zlib releases before 1.2.0.3, and the "
                    f"zlib linked is {zlib.upstream}")
    return None


def curl_needs(entry):
    if entry.scope == "tool":
        return CURL_TOOL
    needs = CURL_AREAS.get(entry.area.lower(), Needs())
    backends = CURL_TLS_BACKEND_CVES.get(entry.cve)
    return dataclasses.replace(needs, tls_backends=backends) if backends else needs


def statements(facts, curl_table, others=OTHER_VULNERABILITIES):
    """A Statement for every CVE in range of a shipped component, in order of component and
    CVE."""
    result = {}
    by_key = {component.key: component for component in facts.components}
    curl = by_key.get("curl")
    if curl is not None:
        for entry in curl_table:
            if in_range(curl.upstream, entry.first, entry.last):
                what = (f"curl's {entry.area} code" if entry.scope != "tool"
                        else "the curl command-line tool")
                result[(curl.key, entry.cve)] = decide(entry.cve, curl, curl_needs(entry), facts,
                                                       what, curl_unreachable(entry, facts),
                                                       fixed_in=entry.last)
    for fact in others:
        component = by_key.get(fact.component)
        if component is not None and in_range(component.upstream, fact.first, fact.last):
            holds = not fact.machines or facts.machine in fact.machines
            result[(component.key, fact.cve)] = decide(fact.cve, component, fact.needs, facts,
                                                       fact.where,
                                                       fact.unreachable if holds else None,
                                                       fixed_in=fact.last)
    # A CVE that the tables know is decided by its range there (out of range: no scanner
    # matches it); Debian's changelog speaks for the others.
    known = {entry.cve for entry in curl_table} | {fact.cve for fact in others}
    for component in facts.components:
        for cve in sorted(set(component.changelog_cves) - known, key=cve_number):
            result[(component.key, cve)] = decide(cve, component, Needs(), facts, cve)
    order = {component.key: index for index, component in enumerate(facts.components)}
    return [result[key] for key in sorted(result, key=lambda key: (order[key[0]],
                                                                      cve_number(key[1])))]


def cve_number(cve):
    year, number = cve.split("-")[1:]
    return int(year), int(number)


def cves_resolved_by(patch):
    """The CVEs a Debian patch fixes, in the order of their numbers: one its file name begins
    with (Debian's name for the fix itself; a "fix-CVE-...-regression" patch mends the fix of
    that CVE instead) and any its DEP-3 header names."""
    named = CVE_ID.match(patch.name)
    found = ([named] if named else []) + list(CVE_ID.finditer(patch.header))
    return sorted({(int(m.group(1)), int(m.group(2))) for m in found})


def cve_text(number):
    return f"CVE-{number[0]}-{number[1]:04d}"


def changelog_cves(text, upstream):
    """CVE -> Debian version, for the CVEs that the changelog's entries of this upstream release
    name: what Debian fixed in the release it packages."""
    found = {}
    version = None
    for line in text.splitlines():
        header = re.match(r"^\S+ \(([^)]+)\)", line)
        if header:
            version = header.group(1)
            continue
        if version is not None and upstream_release(version) == upstream:
            for match in re.finditer(r"CVE-\d{4}-\d{4,}", line):
                found.setdefault(match.group(0), version)
    return found


def debian_changelog(debian_tarball):
    with tarfile.open(debian_tarball) as archive:
        for name in archive.getnames():
            if os.path.normpath(name) == "debian/changelog":
                return archive.extractfile(name).read().decode("utf-8", errors="replace")
    return ""


def pkgconfig_words(path, variable):
    with open(path, encoding="utf-8") as file:
        for line in file:
            match = re.match(rf'{variable}="?([^"\n]*)"?$', line.strip())
            if match:
                return set(match.group(1).split())
    return set()


def curl_tls_backends(curl_config):
    """The backends curl-config --ssl-backends prints, read from the script (a Windows build's
    curl-config is not run here)."""
    with open(curl_config, encoding="utf-8") as file:
        match = re.search(r"--ssl-backends\)\s*\n\s*echo ([\"'])(.*?)\1", file.read())
    return set(match.group(2).replace(",", " ").split()) if match else set()


def changelog_of(component, downloads):
    """CVE -> Debian version, from the changelog of the Debian tarball applied to a component."""
    tarball = next((name for name, _, _ in component.sources if ".debian.tar." in name), None)
    if component.debian_package is None or tarball is None:
        return {}
    return changelog_cves(debian_changelog(os.path.join(downloads, tarball)),
                          upstream_release(component.debian_version))


def build_facts(build_dir, linked, purls):
    """The facts statements are decided from: the linked components (release_components), each
    named by its purl (key -> purl, as the bill gives it), the link map and the built libcurl's
    own description of itself."""
    prefix = release_components.cmake_cache(build_dir, "CMAKE_PREFIX_PATH")
    downloads = os.path.join(os.path.dirname(prefix), "downloads")
    members = release_components.read_link_map(os.path.join(build_dir, "zab.map"))
    components = []
    for component in linked:
        if component.key not in purls:
            raise release_components.ReleaseError(
                f"the bill of materials does not list {component.name}")
        objects = {member or os.path.basename(path) for path, member in members
                   if os.path.basename(path) in component.linked_files}
        patch_cves = {}
        for patch in component.patches:
            for number in cves_resolved_by(patch):
                patch_cves.setdefault(cve_text(number), []).append(patch.name)
        debian = (f"{component.debian_package} {component.debian_version}"
                  if component.debian_package is not None else None)
        components.append(ComponentFacts(
            component.key, component.name, upstream_release(component.version),
            purls[component.key], f"component:{component.key}", objects, patch_cves,
            changelog_of(component, downloads), debian))
    facts = BuildFacts(components, machine=image_machine(os.path.join(build_dir, "zab.exe")))
    if any(component.key == "curl" for component in linked):
        read_curl_build(facts, os.path.join(prefix, "lib", "pkgconfig", "libcurl.pc"),
                        os.path.join(prefix, "bin", "curl-config"))
    return facts


# IMAGE_FILE_HEADER's Machine field.
PE_MACHINES = {0x8664: "x86-64", 0xAA64: "arm64", 0x014C: "x86"}


def image_machine(path):
    """The machine a PE image is for, from its file header."""
    with open(path, "rb") as file:
        head = file.read(4096)
    offset = int.from_bytes(head[0x3C:0x40], "little")
    if head[:2] != b"MZ" or head[offset:offset + 4] != b"PE\0\0":
        raise release_components.ReleaseError(f"{path} is not a PE image")
    machine = int.from_bytes(head[offset + 4:offset + 6], "little")
    return PE_MACHINES.get(machine, hex(machine))


def read_curl_build(facts, libcurl_pc, curl_config):
    """The built libcurl's protocols, features and TLS backends. Every one of them must be read:
    an empty list would make each CVE of its kind look absent."""
    facts.curl_protocols = pkgconfig_words(libcurl_pc, "supported_protocols")
    facts.curl_features = pkgconfig_words(libcurl_pc, "supported_features")
    facts.curl_tls_backends = curl_tls_backends(curl_config)
    for found, what, where in ((facts.curl_protocols, "supported_protocols", libcurl_pc),
                               (facts.curl_features, "supported_features", libcurl_pc),
                               (facts.curl_tls_backends, "--ssl-backends", curl_config)):
        if not found:
            raise release_components.ReleaseError(f"{where} gives no {what}")


def analysis(statement):
    """The statement as CycloneDX's analysis of a vulnerability."""
    result = {"state": "exploitable" if statement.state == "affected" else statement.state,
              "detail": statement.detail}
    if statement.justification:
        result["justification"] = statement.justification
    if statement.state == "affected":
        result["response"] = ["update"]
    return result


def cyclonedx_vulnerability(statement, ref):
    return {
        "id": statement.cve,
        "source": {"name": "NVD", "url": NVD_ENTRY + statement.cve},
        "analysis": analysis(statement),
        "affects": [{"ref": ref}],
    }


def stamp(epoch):
    return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ")


def content_urn(document):
    content = json.dumps(document, sort_keys=True).encode()
    return "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL,
                                        "sha256:" + hashlib.sha256(content).hexdigest()))


def openvex(found, facts, epoch):
    purls = {component.key: component.purl for component in facts.components}
    result = {
        "@context": OPENVEX_CONTEXT,
        "author": AUTHOR,
        "timestamp": stamp(epoch),
        "version": 1,
        "tooling": "release/release_vex.py",
        "statements": [],
    }
    for statement in found:
        entry = {
            "vulnerability": {"name": statement.cve},
            "products": [{"@id": purls[statement.component]}],
            "status": {"resolved": "fixed"}.get(statement.state, statement.state),
        }
        if statement.state == "not_affected":
            entry["justification"] = OPENVEX_JUSTIFICATION[statement.justification]
            entry["impact_statement"] = statement.detail
        elif statement.state == "affected":
            entry["action_statement"] = statement.action
            entry["status_notes"] = statement.detail
        else:
            entry["status_notes"] = statement.detail
        result["statements"].append(entry)
    result["@id"] = content_urn(result)
    return result


def cyclonedx_vex(found, facts, bill, epoch):
    serial = bill["serialNumber"].removeprefix("urn:uuid:")
    refs = {component.key: f"urn:cdx:{serial}/{bill.get('version', 1)}#{component.bom_ref}"
            for component in facts.components}
    vulnerabilities = [cyclonedx_vulnerability(statement, refs[statement.component])
                       for statement in found]
    result = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "version": 1,
        "metadata": {"timestamp": stamp(epoch),
                     "component": {key: bill["metadata"]["component"][key]
                                   for key in ("type", "bom-ref", "name", "version")}},
        "vulnerabilities": vulnerabilities,
    }
    result["serialNumber"] = content_urn(result)
    return result


def text_of(document):
    return json.dumps(document, indent=2, sort_keys=True, ensure_ascii=False) + "\n"


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir, bill_path, openvex_path, cyclonedx_path = argv[1:]
    try:
        with open(bill_path, encoding="utf-8") as file:
            bill = json.load(file)
        linked, _ = release_components.components(build_dir)
        purls = {entry["bom-ref"].removeprefix("component:"): entry["purl"]
                 for entry in bill["components"] if entry.get("scope") == "required"}
        facts = build_facts(build_dir, linked, purls)
        found = statements(facts, read_curl_table())
    except (release_components.ReleaseError, OSError, KeyError) as error:
        print(f"{argv[0]}: {error}", file=sys.stderr)
        return 1
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    with open(openvex_path, "w", encoding="utf-8") as file:
        file.write(text_of(openvex(found, facts, epoch)))
    with open(cyclonedx_path, "w", encoding="utf-8") as file:
        file.write(text_of(cyclonedx_vex(found, facts, bill, epoch)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
