"""The Windows build's modules (windows/) that the release reads: the pins and their reader, the
archive client, the patch series' reader and the DLL lists' reader. The release's modules import
them from here, so that the one folder they come from is named once.

  from windows_build import debian_archive, pins_file
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))

import debian_archive  # noqa: E402,F401
import debian_series  # noqa: E402,F401
import pins_file  # noqa: E402,F401
import windows_dlls  # noqa: E402,F401
