"""The comparisons of release/compare_release.sh that look into the files: a published zip against
the rebuilt one, entry by entry; a published bill of materials against the rebuild's; and the
unsigned program's hash that a bill gives.

  compare_release.py zips PUBLISHED REBUILT SCRATCH   each entry that differs, named; exit 0 when
                                                      every entry is the rebuild's, a signature
                                                      added to its program (osslsigncode removes
                                                      it, working in SCRATCH)
  compare_release.py bills PUBLISHED REBUILT          each toolchain package of another version,
                                                      named; exit 1 when they differ otherwise
  compare_release.py unsigned-hash BILL               the unsigned zab.exe's SHA-256, or nothing
"""

import json
import pathlib
import subprocess
import sys
import zipfile

ENTRY_FIELDS = ("date_time", "create_system", "external_attr", "compress_type")
UNSIGNED_PROGRAM = "zab:unsigned-program:sha256"


def osslsigncode_remover(scratch):
    """A function from a signed program's bytes to the bytes without the signature, or None."""
    scratch = pathlib.Path(scratch)

    def unsigned(data):
        scratch.mkdir(exist_ok=True)
        (scratch / "signed.exe").write_bytes(data)
        (scratch / "removed.exe").unlink(missing_ok=True)
        done = subprocess.run(["osslsigncode", "remove-signature", "-in",
                               str(scratch / "signed.exe"), "-out", str(scratch / "removed.exe")],
                              capture_output=True)
        return (scratch / "removed.exe").read_bytes() if done.returncode == 0 else None

    return unsigned


def compare_zips(published, rebuilt, unsigned):
    """(lines, same): the published zip's entries against the rebuilt one's, `unsigned` taking
    a program's signature off. Same when every entry is the rebuild's and one at least differs
    only by its signature: a zip of the rebuild's entries that is not its bytes was written
    otherwise."""
    lines = []
    same, signed = True, False

    def differs(name, why):
        nonlocal same
        same = False
        lines.append(f"    {name}: {why}")

    with zipfile.ZipFile(published) as archive, zipfile.ZipFile(rebuilt) as own:
        ours = {entry.filename: entry for entry in own.infolist()}
        theirs = archive.infolist()
        if [entry.filename for entry in theirs] != list(ours):
            differs("the entries", f"{[e.filename for e in theirs]}, rebuilt {list(ours)}")
        for entry in theirs:
            mine = ours.get(entry.filename)
            if mine is None:
                continue
            for field in ENTRY_FIELDS:
                if getattr(entry, field) != getattr(mine, field):
                    differs(entry.filename,
                            f"{field} {getattr(entry, field)}, rebuilt {getattr(mine, field)}")
            data, own_data = archive.read(entry), own.read(mine)
            if data == own_data:
                continue
            if entry.filename.endswith(".exe") and unsigned(data) == own_data:
                lines.append(f"    {entry.filename}: signed; without its signature the rebuilt one")
                signed = True
                continue
            differs(entry.filename, "other bytes")
    if same and not signed:
        differs("the zip itself", "the same entries, written otherwise")
    return lines, same


def toolchain_components(document):
    return [c for formula in document.get("formulation", []) for c in formula.get("components", [])]


def toolchain(document):
    return {c["name"]: c.get("version") for c in toolchain_components(document)}


def without_toolchain_versions(document):
    document = json.loads(json.dumps(document))
    document.pop("serialNumber", None)
    for component in toolchain_components(document):
        component.pop("version", None)
        component.pop("purl", None)
    return document


def compare_bills(published, rebuilt):
    """The lines naming each toolchain package whose version differs, when the two bills are
    otherwise the same (their serial numbers aside); None when they are not."""
    if without_toolchain_versions(published) != without_toolchain_versions(rebuilt):
        return None
    theirs, ours = toolchain(published), toolchain(rebuilt)
    return [f"    {name}: the release's {theirs[name]}, the rebuild's {ours.get(name)}"
            for name in sorted(theirs) if theirs[name] != ours.get(name)]


def unsigned_hash(bill):
    subject = bill["metadata"]["component"]
    return "".join(p["value"] for p in subject.get("properties", [])
                   if p["name"] == UNSIGNED_PROGRAM)


def read_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def main(arguments):
    command, arguments = (arguments[0], arguments[1:]) if arguments else ("", [])
    if command == "zips" and len(arguments) == 3:
        lines, same = compare_zips(arguments[0], arguments[1], osslsigncode_remover(arguments[2]))
        print("".join(line + "\n" for line in lines), end="")
        return 0 if same else 1
    if command == "bills" and len(arguments) == 2:
        lines = compare_bills(read_json(arguments[0]), read_json(arguments[1]))
        if lines is None:
            return 1
        print("".join(line + "\n" for line in lines), end="")
        return 0
    if command == "unsigned-hash" and len(arguments) == 1:
        print(unsigned_hash(read_json(arguments[0])))
        return 0
    sys.stderr.write(__doc__.split("\n\n")[-1])
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
