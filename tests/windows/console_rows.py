#!/usr/bin/env python3
"""quelvar-cli.exe's console under Wine: a file whose name no code page spells, and Ctrl-C.

Needs, from the environment: QUELVAR_CLI_EXE (the Windows quelvar-cli.exe),
QUELVAR_MODULE_SIM (the Linux quelvar-module-sim), WINE and WINEPREFIX (a prefix made
beforehand). With QUELVAR_REQUIRE_ALL set, a missing one fails the run instead of
skipping its rows.

Where Wine is not Windows: Wine turns a SIGINT sent to the program's process into the
console's CTRL_C_EVENT, which on Windows comes from Ctrl-C typed in the program's console
window; the program's handler sees the same event either way.
"""

import json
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
from pathlib import Path

CLI_EXE = os.environ.get("QUELVAR_CLI_EXE", "")
MODULE_SIM = os.environ.get("QUELVAR_MODULE_SIM", "")
WINE = os.environ.get("WINE", "")
PREFIX = os.environ.get("WINEPREFIX", "")
FIRMWARE = Path(__file__).resolve().parents[2] / "examples" / "blink.S19"
READY = bool(CLI_EXE and MODULE_SIM and WINE and PREFIX)

if os.environ.get("QUELVAR_REQUIRE_ALL") and not READY:
    sys.exit("console_rows: QUELVAR_CLI_EXE, QUELVAR_MODULE_SIM, WINE and WINEPREFIX are needed")


def wine_environment():
    environment = dict(os.environ, WINEDEBUG="-all")
    environment.pop("DISPLAY", None)
    return environment


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@unittest.skipUnless(READY, "needs QUELVAR_CLI_EXE, QUELVAR_MODULE_SIM, WINE and WINEPREFIX")
class ConsoleUnderWineTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="quelvar-wine-console-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def run_cli(self, *arguments, timeout=120):
        # Output into files, not pipes: a Wine server that the run starts inherits them.
        with open(self.dir / "out.txt", "w+b") as out, open(self.dir / "err.txt", "w+b") as err:
            result = subprocess.run([WINE, CLI_EXE, *arguments], cwd=self.dir,
                                    env=wine_environment(), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return result.returncode, out.read().decode("utf-8"), err.read().decode("utf-8")

    def test_check_reads_files_whose_names_no_code_page_spells(self):
        for name in ["Prüfstand é.S19", "прошивка.S19", "固件 \U0001F527.S19"]:
            with self.subTest(name=name):
                shutil.copy(FIRMWARE, self.dir / name)
                code, out, err = self.run_cli("check", name)
                self.assertEqual(code, 0, out + err)
                self.assertIn(name, out + err)
        code, out, err = self.run_cli("check", "nothing é.S19")
        self.assertNotEqual(code, 0)
        self.assertIn("nothing é.S19", out + err)

    def test_convert_replaces_a_file_whose_name_no_code_page_spells(self):
        # Intel HEX: four bytes at 0x08000000, one at 0x08000004, the start address.
        hex_text = (":020000040800F2\r\n:0400000001020304F2\r\n:0100040005F6\r\n"
                    ":0400000508000000EF\r\n:00000001FF\r\n")
        (self.dir / "固件 é.hex").write_text(hex_text, newline="")
        (self.dir / "прошивка.S19").write_text("old contents")
        code, out, err = self.run_cli("convert", "固件 é.hex", "-o", "прошивка.S19")
        self.assertEqual(code, 0, out + err)
        self.assertIn("from the Intel HEX file", out)
        code, listed, err = self.run_cli("check", "--list", "固件 é.hex")
        self.assertEqual(code, 0, listed + err)
        written = (self.dir / "прошивка.S19").read_bytes().decode("utf-8")
        self.assertEqual(written, listed.replace("\r\n", "\n"))
        self.assertTrue(written.startswith("S0"), written)
        self.assertTrue(written.endswith("S70508000000F2\n"), written)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()),
                         sorted(["err.txt", "out.txt", "固件 é.hex", "прошивка.S19"]))

    def interrupted_upload(self, module_faults, signal_when):
        """Starts an upload to the Linux module, sends SIGINT once `signal_when(module line)`
        holds, and returns (exit code, stderr, the JSON events)."""
        module = subprocess.Popen(
            [MODULE_SIM, "udp", "--address", "127.0.0.1", "--port", "0", *module_faults],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        self.addCleanup(module.kill)
        port = int(re.search(r"listening on 127\.0\.0\.1:(\d+) ", module.stdout.readline()).group(1))
        shutil.copy(FIRMWARE, self.dir / "app.S19")
        out = open(self.dir / "out.txt", "w+")
        err = open(self.dir / "err.txt", "w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        cli = subprocess.Popen(
            [WINE, CLI_EXE, "upload", "--json", "--ip", "127.0.0.1", "--local-port",
             str(free_udp_port()), "--remote-port", str(port), "--link-test-timeout-ms", "2000",
             "--record-timeout-ms", "2000", "--flash-timeout-ms", "20000", "app.S19"],
            cwd=self.dir, env=wine_environment(), stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.addCleanup(cli.kill)
        for line in module.stdout:
            if signal_when(line):
                break
        cli.send_signal(signal.SIGINT)
        code = cli.wait(timeout=60)
        out.seek(0)
        err.seek(0)
        events = [json.loads(line) for line in out.read().splitlines() if line.strip()]
        return code, err.read(), events

    def test_ctrl_c_while_sending_cancels_before_the_end_record(self):
        code, err, events = self.interrupted_upload(
            ["--fault", "record:late:300"], lambda line: line.startswith("<- ") and "S3" in line)
        self.assertEqual(code, 130, err)
        self.assertEqual(events[-1]["event"], "result")
        self.assertEqual(events[-1]["code"], 130)
        self.assertEqual(events[-1]["cancelled"], "module not told to flash")
        self.assertIn("not told to flash", err)

    def test_ctrl_c_while_waiting_for_the_flash_report_says_it_may_still_be_flashing(self):
        code, err, events = self.interrupted_upload(
            ["--flash-delay", "15000"], lambda line: line.startswith("<- ") and "S7" in line)
        self.assertEqual(code, 130, err)
        self.assertEqual(events[-1]["cancelled"], "module may still be flashing")
        self.assertIn("may still be flashing", err)


if __name__ == "__main__":
    unittest.main()
