#!/usr/bin/env python3
"""The Windows packages, built by cpack from the build tree, as a Windows user meets them.

The installer is installed silently (/S) into a Wine prefix of its own, made afresh, so
that what the uninstaller leaves behind shows: the programs and documents must be in
Program Files, bin on the system PATH and the program in Windows' list of programs; the
installed quelvar-cli.exe, by its full name and by its bare name through the PATH, loads
a file into the Linux substitute module over loopback UDP; the installed window, started
from its Start-menu program on the X display the test runs on, opens and ends when it is
closed; after a silent uninstall the
folder, the Start-menu folder, the PATH entry and the registry keys are gone. The zip must
hold the two programs, the user guide and the licence.

Needs, from the environment:
  QUELVAR_BUILD_DIR   the Windows build tree (its CPackConfig.cmake)
  QUELVAR_CPACK       the cpack program
  QUELVAR_MODULE_SIM  the Linux quelvar-module-sim
  QUELVAR_WINE_RUN    scripts/wine-run (makes the prefix)
  WINE, WINESERVER    /usr/lib/wine/wine64 and /usr/lib/wine/wineserver
Run by hand (30-40 s):
  QUELVAR_BUILD_DIR=build/windows QUELVAR_CPACK=cpack \
  QUELVAR_MODULE_SIM=build/default/tools/module-sim/quelvar-module-sim \
  QUELVAR_WINE_RUN=scripts/wine-run WINE=/usr/lib/wine/wine64 \
  WINESERVER=/usr/lib/wine/wineserver python3 tests/windows/package_test.py -v

Where Wine is not Windows: an NSIS uninstaller copies itself to the temporary folder,
starts that copy and returns at once; Wine gives no handle to wait on, so the test waits
for the prefix's Wine server to end (wineserver --wait), which it does when the last
program in the prefix has ended.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

BUILD_DIR = os.environ.get("QUELVAR_BUILD_DIR", "")
CPACK = os.environ.get("QUELVAR_CPACK", "")
MODULE_SIM = os.environ.get("QUELVAR_MODULE_SIM", "")
WINE_RUN = os.environ.get("QUELVAR_WINE_RUN", "")
WINE = os.environ.get("WINE", "")
WINESERVER = os.environ.get("WINESERVER", "")
READY = bool(BUILD_DIR and CPACK and MODULE_SIM and WINE_RUN and WINE and WINESERVER)
FIRMWARE = Path(__file__).resolve().parents[2] / "examples" / "blink.S19"

if os.environ.get("QUELVAR_REQUIRE_ALL") and not READY:
    sys.exit("package_test: QUELVAR_BUILD_DIR, QUELVAR_CPACK, QUELVAR_MODULE_SIM, "
             "QUELVAR_WINE_RUN, WINE and WINESERVER are needed")

INSTALL_DIR = r"C:\Program Files\Quelvar"
ENVIRONMENT_KEY = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelvar"
VENDOR_KEY = r"HKLM\Software\The Quelvar team"
INSTALLED_FILES = ["bin/quelvar.exe", "bin/quelvar-cli.exe", "bin/quelvar-module-sim.exe", "doc/user-guide.md",
                   "doc/messages.md", "doc/LICENSE.txt", "doc/images/initial.png",
                   "Uninstall.exe"]


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@unittest.skipUnless(READY, "needs QUELVAR_BUILD_DIR, QUELVAR_CPACK, QUELVAR_MODULE_SIM, "
                            "QUELVAR_WINE_RUN, WINE and WINESERVER")
class WindowsPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = Path(tempfile.mkdtemp(prefix="quelvar-package-"))
        packages = cls.dir / "packages"
        built = subprocess.run([CPACK, "-G", "ZIP;NSIS", "-B", str(packages),
                                "--config", str(Path(BUILD_DIR) / "CPackConfig.cmake")],
                               cwd=BUILD_DIR, stdin=subprocess.DEVNULL, capture_output=True,
                               text=True)
        if built.returncode != 0:
            raise RuntimeError("cpack failed:\n" + built.stdout + built.stderr)
        cls.zip = next(packages.glob("quelvar-*-win64.zip"))
        cls.installer = next(packages.glob("quelvar-*-win64.exe"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def make_prefix(self):
        """A new prefix, and a folder to run programs in with the firmware file."""
        self.prefix = self.dir / "wineprefix"
        subprocess.run([WINE_RUN, "--make-prefix", str(self.prefix)], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        self.addCleanup(self.stop_wine)
        self.work = self.dir / "work"
        self.work.mkdir()
        shutil.copy(FIRMWARE, self.work / "app.S19")

    def environment(self):
        environment = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                           WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d")
        # The X display the test runs on (Xvfb, see tests/windows/CMakeLists.txt) from the
        # first program on: a prefix whose first programs ran without one cannot make
        # windows later, and the installed window is started in it.
        environment.pop("WAYLAND_DISPLAY", None)
        return environment

    def wine(self, *arguments, timeout=120):
        """Runs a Windows program in the prefix; returns (exit code, stdout). Output goes
        into a file, not a pipe: a Wine server that the run starts inherits it and stays a
        few seconds after the program, and a pipe would not end before it goes."""
        with open(self.work / "out.txt", "w+") as out:
            result = subprocess.run([WINE, *arguments], cwd=self.work, env=self.environment(),
                                    stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=timeout)
            out.seek(0)
            return result.returncode, out.read()

    def wait_for_wine(self):
        """Until every program in the prefix has ended."""
        subprocess.run([WINESERVER, "--wait"], env=self.environment(), timeout=300, check=True)

    def stop_wine(self):
        subprocess.run([WINESERVER, "--kill"], env=self.environment(), timeout=60)

    def drive_c(self, windows_path):
        return self.prefix / "drive_c" / windows_path[3:].replace("\\", "/")

    def registry_value(self, key, value):
        """The value's data, or None when the key or the value is not there."""
        code, out = self.wine("reg", "query", key, "/v", value)
        if code != 0:
            return None
        match = re.search(rf"^\s*{re.escape(value)}\s+REG_\w+\s+(.*?)\s*$", out,
                          re.MULTILINE | re.IGNORECASE)
        self.assertIsNotNone(match, out)
        return match.group(1)

    def key_exists(self, key):
        return self.wine("reg", "query", key)[0] == 0

    def upload(self, *program):
        """Uploads app.S19 into a new substitute module with the program; returns the
        program's exit code and output, and whether the module's image is the file's."""
        image = self.work / "image.txt"
        image.unlink(missing_ok=True)
        module = subprocess.Popen(
            [MODULE_SIM, "udp", "--address", "127.0.0.1", "--port", "0", "--image", str(image)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        try:
            match = re.search(r"listening on 127\.0\.0\.1:(\d+) ", module.stdout.readline())
            self.assertIsNotNone(match, "the module did not start")
            code, out = self.wine(*program, "upload", "--ip", "127.0.0.1",
                                  "--local-port", str(free_udp_port()),
                                  "--remote-port", match.group(1),
                                  "--link-test-timeout-ms", "2000", "app.S19")
        finally:
            module.send_signal(signal.SIGINT)
            module.communicate(timeout=10)
        expected = subprocess.run([MODULE_SIM, "image", str(FIRMWARE)], capture_output=True,
                                  text=True, check=True).stdout
        return code, out, image.exists() and image.read_text() == expected

    def window_opens_and_closes(self, program):
        """Starts the window and closes it as a user would: taskkill without /F asks the
        program's windows to close, and is asked again until the program has ended (a
        request made before the window is up reaches no window). The program must have
        been running when asked, and end with 0."""
        self.assertTrue(os.environ.get("DISPLAY"), "the window needs an X display (xvfb-run)")
        with open(self.work / "window.txt", "w+") as out:
            window = subprocess.Popen([WINE, program], cwd=self.work, env=self.environment(),
                                      stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT)
            try:
                asked = False
                deadline = time.monotonic() + 90
                while window.poll() is None and time.monotonic() < deadline:
                    time.sleep(1)
                    asked = self.wine("taskkill", "/IM", "quelvar.exe")[0] == 0 or asked
                self.assertTrue(asked, "the window was not running when asked to close")
                self.assertEqual(window.wait(timeout=10), 0)
            finally:
                if window.poll() is None:
                    window.kill()
                    window.wait()

    def test_silent_install_upload_and_uninstall_leave_nothing_behind(self):
        self.make_prefix()
        path_before = self.registry_value(ENVIRONMENT_KEY, "Path")
        self.assertIsNotNone(path_before)
        start_menu = self.drive_c(r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quelvar")

        code, out = self.wine(str(self.installer), "/S", timeout=300)
        self.wait_for_wine()
        self.assertEqual(code, 0, out)
        folder = self.drive_c(INSTALL_DIR)
        for name in INSTALLED_FILES:
            self.assertTrue((folder / name).is_file(), name)
        self.assertTrue((start_menu / "Quelvar user guide.lnk").is_file())
        self.assertTrue((start_menu / "Quelvar.lnk").is_file())
        self.window_opens_and_closes(INSTALL_DIR + r"\bin\quelvar.exe")
        self.assertEqual(self.registry_value(ENVIRONMENT_KEY, "Path"),
                         path_before + ";" + INSTALL_DIR + r"\bin")
        self.assertEqual(self.registry_value(UNINSTALL_KEY, "UninstallString"),
                         f'"{INSTALL_DIR}\\Uninstall.exe"')
        self.assertEqual(self.registry_value(UNINSTALL_KEY, "DisplayVersion"),
                         self.installer.name.split("-")[1])

        code, out, image_intact = self.upload(INSTALL_DIR + r"\bin\quelvar-cli.exe")
        self.assertEqual(code, 0, out)
        self.assertTrue(out.rstrip().endswith("Information: Success: Firmware loading succeed"),
                        out)
        self.assertTrue(image_intact)
        # A console's own search: the bare name through the PATH the installer set.
        code, out, image_intact = self.upload("cmd", "/c", "quelvar-cli")
        self.assertEqual(code, 0, out)
        self.assertTrue(image_intact)

        code, out = self.wine(INSTALL_DIR + r"\Uninstall.exe", "/S")
        self.wait_for_wine()
        self.assertEqual(code, 0, out)
        self.assertFalse(folder.exists(), sorted(str(p) for p in folder.rglob("*")))
        self.assertFalse(start_menu.exists())
        self.assertEqual(self.registry_value(ENVIRONMENT_KEY, "Path"), path_before)
        self.assertFalse(self.key_exists(UNINSTALL_KEY))
        self.assertFalse(self.key_exists(VENDOR_KEY))

    def test_the_zip_holds_the_programs_the_guide_and_the_licence(self):
        top = self.zip.name.removesuffix(".zip")
        with zipfile.ZipFile(self.zip) as archive:
            names = set(archive.namelist())
        for name in INSTALLED_FILES[:-1]:
            self.assertIn(f"{top}/{name}", names)


if __name__ == "__main__":
    unittest.main()
