#!/usr/bin/python3
"""include_layers.py on small made-up trees: the names of an API or a Samba
service are refused in host code and taken in profiles/, the module's
folders and comments."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_layers.py")

# Every tree also holds one include between folders, which the script needs.
BASE = {
    "base/a.h": "#pragma once\n",
    "dispatch/b.cpp": '#include "base/a.h"\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **files}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


class NamedApisTest(unittest.TestCase):
    def test_names_in_host_code_are_refused(self):
        cases = [
            ("status/s.cpp", 'const char* kFile = "samba";\n'),
            ("history/h.cpp", 'auto api = "ZEVO.Core.FileServ.SMB";\n'),
            ("server/routes/r.cpp", 'const char* k[] = {"x", "winbindd"};\n'),
            ("preview/p.cpp", 'std::string s = "smbd";\n'),
            ("dispatch/d.cpp", 'run("nmbd");\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                result = run({path: text})
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(path + ":1:", result.stdout)

    def test_names_elsewhere_are_taken(self):
        cases = [
            ("profiles/smb/p.cpp", 'const char* k[] = {"samba", "ZEVO.Core.FileServ.SMB"};\n'),
            ("settings/s.cpp", 'const char* k = "samba";\n'),
            ("syslib/x.cpp", 'const char* k = "smbd";\n'),
            ("status/c.cpp", '// the "samba" service\n/* "ZEVO.Core.FileServ.SMB" */\nint x;\n'),
            ("status/w.cpp", 'const char* why = "the file service (smbd) is not running";\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                result = run({path: text})
                self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
