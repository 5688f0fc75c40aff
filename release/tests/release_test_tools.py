"""What the release's bash tests do to a release or a program that no module of the release
does: copies spoilt on purpose.

  release_test_tools.py change-zip-entry RELEASE ENTRY
      the release folder's zip written anew with ENTRY's bytes and a CR LF after them, every
      entry keeping its own fields
  release_test_tools.py spoil-bill RELEASE toolchain|other-bill
      the release folder's bill of materials with librsvg2-bin of the toolchain at another
      version (toolchain), or the first required component's version changed (other-bill)
  release_test_tools.py rename-string SOURCE TARGET WANTED UNFINDABLE
      SOURCE copied to TARGET with each NUL-ended WANTED (its length) replaced by UNFINDABLE;
      prints how many there were
"""

import glob
import json
import sys
import zipfile

OTHER_TOOLCHAIN_VERSION = "2.54.7+dfsg-1~deb12u9"


def only(pattern):
    path, = glob.glob(pattern)
    return path


def change_zip_entry(release, name):
    path = only(release + "/zab-*-windows-x64.zip")
    with zipfile.ZipFile(path) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(path, "w") as archive:
        for info, data in entries:
            archive.writestr(info, data + b"\r\n" if info.filename == name else data)


def spoil_bill(release, how):
    path = only(release + "/zab-*-windows-x64.cdx.json")
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    if how == "toolchain":
        tool = next(c for c in document["formulation"][0]["components"]
                    if c["name"] == "librsvg2-bin")
        tool["version"] = OTHER_TOOLCHAIN_VERSION
        tool["purl"] = (tool["purl"].split("@")[0] +
                        "@2.54.7%2Bdfsg-1~deb12u9?arch=amd64&distro=debian-12")
    else:
        next(c for c in document["components"] if c["scope"] == "required")["version"] = "0.1"
    with open(path, "w", encoding="utf-8") as file:
        file.write(json.dumps(document, indent=2, sort_keys=True) + "\n")


def rename_string(source, target, wanted, unfindable):
    """How many NUL-ended copies of `wanted` the image at `source` held; `target` is the image
    with each one `unfindable` instead, so that nothing else of it moves."""
    with open(source, "rb") as file:
        image = file.read()
    wanted, unfindable = (b"\0" + name.encode() + b"\0" for name in (wanted, unfindable))
    with open(target, "wb") as file:
        file.write(image.replace(wanted, unfindable))
    return image.count(wanted)


def main(arguments):
    command, arguments = (arguments[0], arguments[1:]) if arguments else ("", [])
    if command == "change-zip-entry" and len(arguments) == 2:
        change_zip_entry(*arguments)
    elif command == "spoil-bill" and len(arguments) == 2 and \
            arguments[1] in ("toolchain", "other-bill"):
        spoil_bill(*arguments)
    elif command == "rename-string" and len(arguments) == 4:
        print(rename_string(*arguments))
    else:
        sys.stderr.write(__doc__.split("\n\n")[-1])
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
