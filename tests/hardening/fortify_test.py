#!/usr/bin/python3
"""Configures the project as an optimised build with warnings as errors and a _FORTIFY_SOURCE of
the builder's own in CMAKE_CXX_FLAGS, as a packager's CFLAGS or a toolchain that predefines it
(Ubuntu's GCC) brings one, and compiles one of the program's sources by the compile command CMake
made, with that predefinition at each level 1 to 3. Fails unless each compiles without a warning
and at the level the compiler supports: 3 with GCC 12 or later and Clang 9 or later (glibc's own
rule in features.h), else 2.

  fortify_test.py SOURCE_DIR CXX_COMPILER COMPILER_ID COMPILER_VERSION
"""

import json
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

PREDEFINED = "-D_FORTIFY_SOURCE=1"
SOURCE = "os/date_text.cc"


def expected_level(compiler_id, version):
    major = int(version.split(".")[0])
    supported = (compiler_id == "GNU" and major >= 12) or (compiler_id == "Clang" and major >= 9)
    return 3 if supported else 2


def compile_command(build_dir):
    entries = json.loads((build_dir / "compile_commands.json").read_text())
    for entry in entries:
        if entry["file"].endswith("/" + SOURCE):
            return entry["directory"], shlex.split(entry["command"])
    raise SystemExit(f"FAIL: no compile command for {SOURCE}")


def with_predefined_level(command, level):
    at = command.index(PREDEFINED)
    return command[:at] + [f"-D_FORTIFY_SOURCE={level}"] + command[at + 1:]


def preprocessed_macros(command):
    """The same command, printing the macros it ends with instead of compiling."""
    out = command.index("-o")
    rest = [word for i, word in enumerate(command) if i not in (out, out + 1) and word != "-c"]
    return rest + ["-dM", "-E"]


def main(source_dir, compiler, compiler_id, version):
    expected = expected_level(compiler_id, version)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        build_dir = pathlib.Path(work) / "build"
        configure = subprocess.run(
            ["cmake", "-S", source_dir, "-B", str(build_dir), f"-DCMAKE_CXX_COMPILER={compiler}",
             "-DCMAKE_BUILD_TYPE=Release", "-DZAB_BUILD_TESTS=OFF",
             "-DZAB_WARNINGS_AS_ERRORS=ON", f"-DCMAKE_CXX_FLAGS={PREDEFINED}"],
            capture_output=True, text=True)
        if configure.returncode != 0:
            print(configure.stdout + configure.stderr)
            return "FAIL: the configure failed"
        directory, command = compile_command(build_dir)
        command[command.index("-o") + 1] = str(pathlib.Path(work) / "object.o")
        for level in (1, 2, 3):
            case = with_predefined_level(command, level)
            built = subprocess.run(case, cwd=directory, capture_output=True, text=True)
            if built.returncode != 0 or built.stderr:
                failures.append(f"predefined at {level}: the compile says\n{built.stderr}")
                continue
            macros = subprocess.run(preprocessed_macros(case), cwd=directory, check=True,
                                    capture_output=True, text=True).stdout
            found = re.search(r"^#define __USE_FORTIFY_LEVEL (\d+)$", macros, re.MULTILINE)
            level_found = int(found.group(1)) if found else 0
            if level_found != expected:
                failures.append(f"predefined at {level}: _FORTIFY_SOURCE level {level_found}, "
                                f"expected {expected} with {compiler_id} {version}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        return 1
    print(f"PASS: {SOURCE} compiles without a warning at _FORTIFY_SOURCE level {expected} "
          "whatever level was defined before")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
