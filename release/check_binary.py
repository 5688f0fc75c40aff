#!/usr/bin/python3
"""Checks that a built zab carries what a release needs, and names every property it lacks.

  check_binary.py windows ZAB_EXE VERSION BUILD_DIR
      the application manifest (asInvoker, Windows 8, 8.1, 10 and 11 and no older one, long
      paths, no activeCodePage), Windows 8 (6.2) as the image's subsystem and OS version, the
      version resource, the icon's sizes, ASLR with relocations, DEP, no section both writable
      and executable, the stack protector in the program's own code and in the code of each
      library of the libraries' prefix that it links, static imports of Windows' known DLLs only (windows/known_dlls.txt), and delay-loaded DLLs only of
      windows/delay_loaded_dlls.txt, which the program loads from the system folder first;
  check_binary.py linux ZAB BUILD_DIR
      a position-independent executable, full RELRO, a stack that is not executable, the stack
      protector in the program's own code and the checked (_FORTIFY_SOURCE) C library functions.

BUILD_DIR is the CMake build tree (Makefiles) that linked the program: the image says nothing of
which of its functions are the program's own (zab.exe is stripped), so the stack protector is
checked on the objects and the project's own static libraries that the link command of the target
zab names, and on the members of the prefix's libraries (windows/build.sh) that the
linker's map (zab.map) says it pulled in. Exit status 0 when every property holds, 1 otherwise (one line per missing property).
Needs Debian's python3-pefile, so Debian's own /usr/bin/python3.
"""

import os
import pathlib
import re
import shlex
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import release_components
from windows_build import windows_dlls

SUPPORTED_WINDOWS = {
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
# Not claimed, since the image does not start there: the program needs SetDefaultDllDirectories
# built in, which came with Windows 8.
OLDER_WINDOWS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
}
# Windows 8: the loader does not start an image whose subsystem version is above its own.
OLDEST_WINDOWS_VERSION = (6, 2)

# Windows' known DLLs, which the loader takes from the system folder only, and the system DLLs
# that zab.exe delay-loads since they are not among them; each has one home, a list beside this
# script, which the build reads too.
KNOWN_DLLS = windows_dlls.known()
DELAY_LOADED_DLLS = windows_dlls.delay_loaded()

MANIFEST_V1 = "urn:schemas-microsoft-com:asm.v1"
MANIFEST_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"

# What code compiled with -fstack-protector calls when a canary is found overwritten, in glibc on
# Linux and in GCC's libssp under MinGW.
STACK_CHECK_FAILURE = "__stack_chk_fail"


class Findings:
    def __init__(self):
        self.missing = []

    def require(self, holds, what):
        if not holds:
            self.missing.append(what)


def resource_entries(pe, type_id):
    for entry in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries if hasattr(
            pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        if entry.id == type_id:
            return entry.directory.entries
    return []


def resource_data(pe, name_entry):
    language = name_entry.directory.entries[0]
    data = language.data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def check_manifest(pe, findings):
    manifests = [e for e in resource_entries(pe, 24) if e.id == 1]
    findings.require(manifests, "an application manifest (resource 1 of type 24)")
    if not manifests:
        return
    text = resource_data(pe, manifests[0])
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        findings.require(False, f"a manifest that parses as XML ({error})")
        return
    level = root.find(f".//{{{MANIFEST_V3}}}requestedExecutionLevel")
    findings.require(level is not None and level.get("level") == "asInvoker",
                     "requestedExecutionLevel asInvoker in the manifest")
    supported = {e.get("Id", "").lower()
                 for e in root.iter(f"{{{COMPATIBILITY}}}supportedOS")}
    for guid, name in SUPPORTED_WINDOWS.items():
        findings.require(guid in supported, f"supportedOS {name} in the manifest")
    for guid, name in OLDER_WINDOWS.items():
        findings.require(guid not in supported, f"no supportedOS {name} in the manifest")
    long_paths = [e for e in root.iter() if e.tag.endswith("}longPathAware")]
    findings.require(any((e.text or "").strip().lower() == "true" for e in long_paths),
                     "longPathAware true in the manifest")
    findings.require(not any(e.tag.endswith("}activeCodePage") for e in root.iter()),
                     "no activeCodePage in the manifest")


def check_version(pe, version, findings):
    strings = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    findings.require(strings, "a VERSIONINFO resource with a string table")
    expected = {"ProductName": "ZAB", "OriginalFilename": "zab.exe", "ProductVersion": version}
    for key, value in expected.items():
        findings.require(strings.get(key) == value,
                         f"{key} '{value}' in the version resource (found '{strings.get(key)}')")
    findings.require(strings.get("FileVersion", "").startswith(version + "."),
                     f"FileVersion {version}.x.y in the version resource")
    findings.require(strings.get("FileDescription"), "a FileDescription in the version resource")
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    major, minor = (int(part) for part in version.split(".")[:2])
    findings.require(fixed and (fixed[0].FileVersionMS == (major << 16 | minor)),
                     f"the fixed file version {version} in the version resource")


def check_icon(pe, findings):
    groups = resource_entries(pe, 14)
    findings.require(groups, "an icon group resource")
    if not groups:
        return
    data = resource_data(pe, groups[0])
    count = int.from_bytes(data[4:6], "little")
    sizes = {data[6 + 14 * i] or 256 for i in range(count)}
    for size in (16, 32, 48, 256):
        findings.require(size in sizes, f"a {size} px image in the icon (found {sorted(sizes)})")


def check_image(pe, findings):
    import pefile
    characteristics = pe.OPTIONAL_HEADER.DllCharacteristics
    flags = pefile.DLL_CHARACTERISTICS
    for flag in ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE",
                 "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA",
                 "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"):
        findings.require(characteristics & flags[flag], flag.split("_", 2)[2])
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    findings.require(relocations.Size > 0 and not pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED,
                     "a relocation section (ASLR)")
    for section in pe.sections:
        writable = section.Characteristics & 0x80000000
        executable = section.Characteristics & 0x20000000
        name = section.Name.rstrip(b"\0").decode(errors="replace")
        findings.require(not (writable and executable),
                         f"section {name} not both writable and executable")
    findings.require(pe.FILE_HEADER.TimeDateStamp == 0, "no time stamp in the PE header")
    header = pe.OPTIONAL_HEADER
    for what, version in (
            ("subsystem", (header.MajorSubsystemVersion, header.MinorSubsystemVersion)),
            ("OS", (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion))):
        findings.require(version == OLDEST_WINDOWS_VERSION,
                         f"{what} version {'.'.join(map(str, OLDEST_WINDOWS_VERSION))} in the PE "
                         f"header (found {'.'.join(map(str, version))})")


def delay_import_descriptors(pe):
    """The DLL names of the image's delay-import descriptors. MinGW's linker leaves the delay-import
    directory empty and the descriptors where dlltool put them (.text), so the sections are
    searched for them: 32 bytes of RVAs (attributes 1), the name's ending in ".dll", the address
    and name tables inside the image."""
    if hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"):
        return {e.dll.decode().lower() for e in pe.DIRECTORY_ENTRY_DELAY_IMPORT}
    size = pe.OPTIONAL_HEADER.SizeOfImage
    names = set()
    for section in pe.sections:
        data = section.get_data()
        for offset in range(0, len(data) - 31, 8):
            attributes, name, handle, iat, int_, _, _, stamp = struct.unpack_from("<8I", data,
                                                                                   offset)
            if attributes != 1 or stamp != 0 or not all(0 < rva < size for rva in
                                                        (name, handle, iat, int_)):
                continue
            text = pe.get_string_at_rva(name, 64).decode(errors="replace").lower()
            if text.endswith(".dll"):
                names.add(text)
    return names


def import_problems(static, delayed, known, delay_loaded):
    """What is wrong with an image whose static imports are `static` and whose delay-loaded DLLs
    are `delayed`, given the known DLLs and the list of those the program delay-loads (each a set
    of lower-case file names), as the properties it lacks."""
    problems = [f"{dll} on only one of the lists of known and of delay-loaded DLLs"
                for dll in sorted(known & delay_loaded)]
    for dll in sorted(static - known):
        where = "delay-loaded" if dll in delay_loaded else "one of Windows' known DLLs"
        problems.append(f"{dll} {where} (it is a static import)")
    problems += [f"{dll} on the list of delay-loaded DLLs, which the program loads from the system "
                 "folder first (it is delay-loaded)" for dll in sorted(delayed - delay_loaded)]
    if "kernel32.dll" not in static:
        problems.append("kernel32.dll among the imports")
    # The descriptors are searched for rather than read, so a search that finds none proves
    # nothing; libcurl's WinHTTP proxy lookup is always among them. Not every listed DLL is: the
    # list also holds those that a library loads by name at run time, which the preloading covers.
    if "winhttp.dll" not in delayed:
        problems.append("winhttp.dll delay-loaded")
    return problems


def check_imports(pe, findings):
    static = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    delayed = delay_import_descriptors(pe)
    for problem in import_problems(static, delayed, KNOWN_DLLS, DELAY_LOADED_DLLS):
        findings.require(False, problem)


def link_words(command_file):
    """The words of every command in a CMake link.txt, each response file (@FILE, from the
    command's folder) read in its place."""
    working_dir = command_file.parent.parent.parent
    for word in shlex.split(command_file.read_text()):
        if word.startswith("@"):
            yield from shlex.split((working_dir / word[1:]).read_text())
        else:
            yield word


def own_link_inputs(build_dir):
    """The program the link commands of the target zab make, and its own code as they name it:
    (output path, {target: {path}}), for what a target compiled into its own
    CMakeFiles/<target>.dir/ (its objects, or the archive of them that a MinGW link takes) and each
    static library that a target of the build tree made (<dir>/lib<target>.a beside
    <dir>/CMakeFiles/<target>.dir). Libraries from elsewhere, and those the build makes without
    compiling (the delay-import libraries), are left out."""
    commands = sorted(pathlib.Path(build_dir).glob("**/CMakeFiles/zab.dir/link.txt"))
    if not commands:
        return None, {}
    working_dir = commands[0].parent.parent.parent
    words = list(link_words(commands[0]))
    output = next((str((working_dir / after).resolve()) for word, after in zip(words, words[1:])
                   if word == "-o"), None)
    inputs = {}
    for word in words:
        path = (working_dir / word).resolve()
        if path.suffix not in (".o", ".obj", ".a") or not path.is_file():
            continue
        if path.parent.name.endswith(".dir"):
            target = path.parent.name[:-len(".dir")]
        elif (path.name.startswith("lib") and path.suffix == ".a" and
              (path.parent / "CMakeFiles" / f"{path.name[3:-2]}.dir").is_dir()):
            target = path.name[3:-2]
        else:
            continue
        inputs.setdefault(target, set()).add(str(path))
    return output, inputs


def calls_stack_check(nm, path):
    undefined = subprocess.run([nm, "--undefined-only", path], check=True, capture_output=True,
                               text=True).stdout
    return re.search(rf"\bU {STACK_CHECK_FAILURE}$", undefined, re.MULTILINE) is not None


def check_stack_protector(program, build_dir, nm, findings):
    """Every target of the program's own whose code goes into it has code that calls the canary
    check. Not every object needs a canary (-fstack-protector-strong gives one only to functions
    with an array or an address taken), but every target here has such functions, and a target
    built without the flag has none that call the check."""
    output, inputs = own_link_inputs(build_dir)
    findings.require(inputs,
                     f"the link command of zab in {build_dir} (CMakeFiles/zab.dir/link.txt)")
    if not inputs:
        return
    findings.require(output == str(pathlib.Path(program).resolve()),
                     f"{program} made by the link command of zab in {build_dir} "
                     f"(it makes {output})")
    unprotected = sorted(target for target, paths in inputs.items()
                         if not any(calls_stack_check(nm, path) for path in paths))
    findings.require(not unprotected,
                     "the stack protector in the program's own code (no object of "
                     f"{', '.join(unprotected)} calls {STACK_CHECK_FAILURE})")


def archive_members(nm, archive):
    """member -> (whether its code calls the canary check, whether it has code at all), for each
    member of a static library."""
    members = {}
    listing = subprocess.run([nm, "-A", archive], check=True, capture_output=True,
                             text=True).stdout
    for line in listing.splitlines():
        member, _, symbol = line[len(archive) + 1:].partition(":")
        fields = symbol.split()
        calls, code = members.get(member, (False, False))
        if len(fields) >= 2 and fields[-2] == "U" and fields[-1] == STACK_CHECK_FAILURE:
            calls = True
        # A function, not the symbol of the .text section that every object has.
        if len(fields) == 3 and fields[1] in ("T", "t") and not fields[2].startswith("."):
            code = True
        members[member] = (calls, code)
    return members


def prefix_members(map_path, prefix):
    """archive -> {member}: what the linker pulled into the program from the static libraries
    under `prefix`, as its map lists them."""
    under = release_components.spellings(prefix)
    members = {}
    for path, member in release_components.read_link_map(map_path):
        if member and os.path.isabs(path) and os.path.normpath(path).startswith(under):
            members.setdefault(os.path.normpath(path), set()).add(member)
    return members


def unprotected_libraries(members_of, linked):
    """The names of the libraries none of whose linked members with code calls the canary check:
    a library built without the flag has none, while each of ours has functions that get a
    canary. A library of data alone (ICU's) has nothing to protect. `members_of` gives
    archive_members() of an archive, `linked` is prefix_members()."""
    unprotected = []
    for archive, names in sorted(linked.items()):
        members = members_of(archive)
        with_code = [members.get(name, (False, False)) for name in names]
        if any(code for _, code in with_code) and not any(calls for calls, _ in with_code):
            unprotected.append(os.path.basename(archive))
    return unprotected


def check_library_stack_protector(build_dir, nm, findings):
    map_path = os.path.join(build_dir, "zab.map")
    findings.require(os.path.isfile(map_path), f"the linker's map {map_path}")
    if not os.path.isfile(map_path):
        return
    prefix = release_components.cmake_cache(build_dir, "CMAKE_PREFIX_PATH")
    linked = prefix_members(map_path, prefix)
    findings.require(linked, f"libraries of {prefix} among what {map_path} says was linked")
    unprotected = unprotected_libraries(lambda archive: archive_members(nm, archive), linked)
    findings.require(not unprotected,
                     "the stack protector in the libraries' code (no member of "
                     f"{', '.join(unprotected)} that zab.exe links calls {STACK_CHECK_FAILURE})")


def check_windows(path, version, build_dir):
    import pefile
    with open(path, "rb") as file:
        data = file.read()
    pe = pefile.PE(data=data)
    findings = Findings()
    check_manifest(pe, findings)
    check_version(pe, version, findings)
    check_icon(pe, findings)
    check_image(pe, findings)
    check_stack_protector(path, build_dir, "x86_64-w64-mingw32-nm", findings)
    check_library_stack_protector(build_dir, "x86_64-w64-mingw32-nm", findings)
    check_imports(pe, findings)
    return findings


def readelf(*arguments):
    return subprocess.run(["readelf", "-W", *arguments], check=True, capture_output=True,
                          text=True).stdout


def check_linux(path, build_dir):
    findings = Findings()
    header = readelf("-h", path)
    segments = readelf("-l", path)
    dynamic = readelf("-d", path)
    symbols = readelf("--dyn-syms", path)
    findings.require(re.search(r"Type:\s+DYN", header) and "INTERP" in segments,
                     "a position-independent executable (PIE)")
    findings.require("GNU_RELRO" in segments, "RELRO")
    findings.require("BIND_NOW" in dynamic or re.search(r"FLAGS_1.*\bNOW\b", dynamic),
                     "full RELRO (BIND_NOW)")
    stack = re.search(r"GNU_STACK(\s+\S+){5}\s+(\S+)", segments)
    findings.require(stack and "E" not in stack.group(2), "a stack that is not executable")
    findings.require(re.search(r"__\w+_chk\b", symbols.replace("__stack_chk_fail", "")),
                     "_FORTIFY_SOURCE (no checked C library function is used)")
    check_stack_protector(path, build_dir, "nm", findings)
    return findings


def main(arguments):
    if len(arguments) == 4 and arguments[0] == "windows":
        findings = check_windows(arguments[1], arguments[2], arguments[3])
    elif len(arguments) == 3 and arguments[0] == "linux":
        findings = check_linux(arguments[1], arguments[2])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for what in findings.missing:
        print(f"{arguments[1]}: missing {what}")
    if not findings.missing:
        print(f"{arguments[1]}: every release property holds")
    return 1 if findings.missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
