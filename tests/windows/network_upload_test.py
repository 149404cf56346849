#!/usr/bin/env python3
"""quelvar-cli.exe under Wine against the Linux substitute module, over loopback UDP.

The Windows program's own network layer (Winsock) talks to a real module on this
machine: every row runs one upload with the test ports and short time-outs and reads
what the console printed, its JSON result and what the module received.

Needs, from the environment:
  QUELVAR_CLI_EXE     the Windows quelvar-cli.exe
  QUELVAR_MODULE_SIM  the Linux quelvar-module-sim
  WINE                the wine binary (e.g. /usr/lib/wine/wine64)
  WINEPREFIX          a Wine prefix made beforehand (shared by the rows)
Without them every row is skipped. The other way round, the Windows substitute module
under Wine against the Linux quelvar-cli, when these are given too:
  QUELVAR_MODULE_SIM_EXE  the Windows quelvar-module-sim.exe
  QUELVAR_CLI             the Linux quelvar-cli
Run by hand:
  QUELVAR_CLI_EXE=... QUELVAR_MODULE_SIM=... WINE=... WINEPREFIX=... \
      python3 tests/windows/network_upload_test.py -v

Where Wine is not Windows, the row says so: Wine's sockets are Linux sockets underneath.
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
MODULE_SIM_EXE = os.environ.get("QUELVAR_MODULE_SIM_EXE", "")
CLI = os.environ.get("QUELVAR_CLI", "")
WINE = os.environ.get("WINE", "")
FIRMWARE = Path(__file__).resolve().parents[2] / "examples" / "blink.S19"

STAMP = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} : ")
# A Wine program's start, while the Wine server is up, takes a fraction of a second; the
# first start in a prefix takes seconds. Time-outs are judged with this much room.
WINE_START_ALLOWANCE_S = 10


# From CTest every row must run: a missing program fails the run instead of skipping it.
if os.environ.get("QUELVAR_REQUIRE_ALL") and not (CLI_EXE and MODULE_SIM and WINE and os.environ.get("WINEPREFIX")):
    sys.exit("QUELVAR_CLI_EXE, QUELVAR_MODULE_SIM, WINE and WINEPREFIX are needed")

def wine_environment():
    environment = dict(os.environ, WINEDEBUG="-all")
    environment.pop("DISPLAY", None)
    return environment


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("0.0.0.0", 0))
        return probe.getsockname()[1]


class Module:
    """The Linux substitute module on 127.0.0.1, any free port, with faults."""

    def __init__(self, faults=(), image=None):
        command = [MODULE_SIM, "udp", "--address", "127.0.0.1", "--port", "0",
                   "--flash-delay", "150"]
        for fault in faults:
            command += ["--fault", fault]
        if image:
            command += ["--image", str(image)]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        text=True)
        first = self.process.stdout.readline()
        match = re.search(r"listening on 127\.0\.0\.1:(\d+) ", first)
        if not match:
            self.process.kill()
            raise RuntimeError("the module did not start: " + first)
        self.port = int(match.group(1))
        self.lines = []

    def stop(self):
        """Stops the module; its event lines go to self.lines."""
        self.process.send_signal(signal.SIGINT)
        out, _ = self.process.communicate(timeout=10)
        self.lines = out.splitlines()

    def requests(self):
        return [line for line in self.lines if line.startswith("<- ")]


@unittest.skipUnless(CLI_EXE and MODULE_SIM and WINE and os.environ.get("WINEPREFIX"),
                     "needs QUELVAR_CLI_EXE, QUELVAR_MODULE_SIM, WINE and WINEPREFIX")
class NetworkUploadUnderWineTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="quelvar-wine-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        shutil.copy(FIRMWARE, self.dir / "app.S19")
        self.local_port = free_udp_port()

    def upload(self, module_port, *extra, address="127.0.0.1", timeout_ms=300):
        """Runs quelvar-cli.exe upload in the row's folder (the file by a relative name, so
        that no Linux path has to pass through Wine). Returns (exit code, stdout lines with
        their stamps cut, stderr, seconds taken)."""
        command = [WINE, CLI_EXE, "upload", "--ip", address,
                   "--local-port", str(self.local_port), "--remote-port", str(module_port),
                   "--link-test-timeout-ms", str(timeout_ms), "--erase-timeout-ms", "2000",
                   "--record-timeout-ms", "2000", "--flash-timeout-ms", "3000",
                   *extra, "app.S19"]
        # Output into files, not pipes: a Wine server that this run starts inherits them and
        # stays a few seconds after the program, and a pipe would not end before it goes.
        with open(self.dir / "out.txt", "w+") as out, open(self.dir / "err.txt", "w+") as err:
            start = time.monotonic()
            result = subprocess.run(command, cwd=self.dir, env=wine_environment(),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120)
            taken = time.monotonic() - start
            out.seek(0)
            err.seek(0)
            # Universal newlines: the console writes CR LF on Windows; the lines are the same.
            lines = [STAMP.sub("<stamp>", line) for line in out.read().splitlines()]
            return result.returncode, lines, err.read(), taken

    def json_result(self, lines):
        events = [json.loads(line) for line in lines]
        self.assertEqual(events[-1]["event"], "result", lines)
        return events[-1], [e for e in events if e["event"] == "message"]

    def test_success_leaves_the_whole_image_in_the_module(self):
        image = self.dir / "image.txt"
        module = Module(image=image)
        code, lines, err, _ = self.upload(module.port)
        module.stop()
        self.assertEqual(code, 0, "\n".join(lines) + err)
        self.assertEqual(lines[-1], "Information: Success: Firmware loading succeed")
        self.assertEqual(err, "")
        expected = subprocess.run([MODULE_SIM, "image", str(FIRMWARE)], capture_output=True,
                                  text=True, check=True).stdout
        self.assertEqual(image.read_text(), expected)
        # Every exchange came from the local port, bound afresh each time.
        self.assertTrue(all(f"127.0.0.1:{self.local_port} " in line
                            for line in module.requests()))

    def test_every_reply_kind_of_the_module_is_decoded(self):
        # fault, the step it fails, the reply the result names
        rows = [
            ("test:nak", "Link test", "nak"),
            ("test:bad-status", "Link test", "nak"),
            ("test:empty", "Link test", "nak"),
            ("erase:nak:F", "Erased", "bad format"),
            ("erase:nak:E", "Erased", "erase failed"),
            ("erase:nak:W", "Erased", "write failed"),
            ("erase:unknown-letter", "Erased", "nak"),
            ("erase:noise", "Erased", "nak"),
            ("1:nak:N", "Received", "busy"),
            ("1:nak:A", "Received", "bad address"),
            ("1:nak:C", "Received", "bad count"),
            ("1:nak:W", "Received", "write failed"),
            ("flash:nak:F", "Flashed", "bad format"),
        ]
        for fault, step, reply in rows:
            with self.subTest(fault=fault):
                module = Module(faults=[fault])
                code, lines, _, _ = self.upload(module.port, "--json")
                module.stop()
                self.assertEqual(code, 1, lines)
                result, messages = self.json_result(lines)
                self.assertEqual((result["code"], result["step"], result["reply"]),
                                 (1, step, reply), lines)
                self.assertNotIn("cause", result, "the module answered: no cause")
                self.assertEqual(len(messages), 1, lines)

    def test_a_silent_module_is_no_reply_at_the_time_out(self):
        module = Module(faults=["test:silence"])
        code, lines, err, taken = self.upload(module.port, timeout_ms=800)
        module.stop()
        self.assertEqual(code, 1)
        self.assertEqual(lines[-1], "Error: Link test error: Can not join 127.0.0.1")
        self.assertIn("no reply from 127.0.0.1", err)
        self.assertGreaterEqual(taken, 0.8)
        self.assertLess(taken, 0.8 + WINE_START_ALLOWANCE_S)
        self.assertEqual(len(module.requests()), 1)

    def test_a_reply_the_module_does_not_send_is_no_reply(self):
        # An oversized reply fails the receive at once (Windows: WSAEMSGSIZE); replies from
        # another port or address never reach the connected socket.
        rows = [("test:oversized", "unexpected reply"), ("test:oversized:64", "unexpected reply"),
                ("test:other-port", "timed out"), ("test:other-address", "timed out")]
        for fault, cause in rows:
            with self.subTest(fault=fault):
                module = Module(faults=[fault])
                code, lines, _, _ = self.upload(module.port, "--json")
                module.stop()
                result, messages = self.json_result(lines)
                self.assertEqual(code, 1)
                self.assertEqual((result["step"], result["reply"], result.get("cause")),
                                 ("Link test", "none", cause), lines)
                self.assertEqual(messages[0]["text"], "Can not join 127.0.0.1")

    def test_an_oversized_reply_gets_its_hint(self):
        module = Module(faults=["test:oversized"])
        code, lines, err, _ = self.upload(module.port)
        module.stop()
        self.assertEqual(code, 1)
        self.assertEqual(lines[-1], "Error: Link test error: Can not join 127.0.0.1")
        self.assertIn("longer than a module's reply", err)

    def test_a_broadcast_address_is_refused_before_anything_is_sent(self):
        module = Module()
        code, lines, err, _ = self.upload(module.port, address="255.255.255.255")
        module.stop()
        self.assertEqual(code, 1)
        self.assertEqual(lines[-2:], [
            "Error: Network error: The IP address 255.255.255.255 is a broadcast IP address.",
            "You must specify the IP address of the module to flash."])
        self.assertIn("<stamp>Link test -> Specified address is broadcast", lines)
        self.assertEqual(module.requests(), [])

    def test_a_local_port_another_program_holds_is_a_socket_error(self):
        module = Module()
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as holder:
            holder.bind(("0.0.0.0", self.local_port))
            code, lines, err, _ = self.upload(module.port, "--json")
        module.stop()
        result, messages = self.json_result(lines)
        self.assertEqual(code, 1)
        self.assertEqual((result["reply"], result["cause"]), ("socket error", "port in use"))
        self.assertEqual(messages[0]["text"], "Socket error")
        self.assertIn(f"UDP port {self.local_port} is held by another program", err)
        self.assertEqual(module.requests(), [])

    def test_a_port_nobody_listens_on_is_no_reply(self):
        # Windows reports the ICMP "port unreachable" at once (WSAECONNRESET on the receive).
        # Wine 8 keeps it on the socket without waking the wait: the exchange waits out its
        # time-out and then finds it there, so the cause is the same, only later.
        code, lines, _, taken = self.upload(free_udp_port(), "--json", timeout_ms=500)
        result, messages = self.json_result(lines)
        self.assertEqual(code, 1)
        self.assertEqual((result["reply"], result["cause"]), ("none", "refused"))
        self.assertEqual(messages[0]["text"], "Can not join 127.0.0.1")
        self.assertLess(taken, 0.5 + WINE_START_ALLOWANCE_S)


@unittest.skipUnless(MODULE_SIM_EXE and CLI and MODULE_SIM and WINE and os.environ.get("WINEPREFIX"),
                     "needs QUELVAR_MODULE_SIM_EXE, QUELVAR_CLI, QUELVAR_MODULE_SIM, WINE and "
                     "WINEPREFIX")
class WindowsModuleUnderWineTest(unittest.TestCase):
    """quelvar-module-sim.exe udp under Wine, answering the Linux quelvar-cli."""

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="quelvar-wine-module-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        shutil.copy(FIRMWARE, self.dir / "app.S19")

    def start_module(self, *options):
        """The module in the row's folder; its output goes to a file (see upload above)."""
        self.output = open(self.dir / "module.txt", "w+")
        self.addCleanup(self.output.close)
        self.module = subprocess.Popen(
            [WINE, MODULE_SIM_EXE, "udp", "--address", "127.0.0.1", "--port", "0", *options],
            cwd=self.dir, env=wine_environment(), stdin=subprocess.DEVNULL, stdout=self.output,
            stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_module)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            match = re.search(r"listening on 127\.0\.0\.1:(\d+) ", self.module_text())
            if match:
                return int(match.group(1))
            self.assertIsNone(self.module.poll(), self.module_text())
            time.sleep(0.05)
        self.fail("the module did not start: " + self.module_text())

    def stop_module(self):
        if self.module.poll() is None:
            self.module.kill()
        self.module.wait()

    def module_text(self):
        return (self.dir / "module.txt").read_text()

    def upload(self, port):
        return subprocess.run(
            [CLI, "upload", "--ip", "127.0.0.1", "--local-port", str(free_udp_port()),
             "--remote-port", str(port), "--flash-timeout-ms", "3000", str(self.dir / "app.S19")],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def test_it_takes_uploads_writes_the_image_and_stops_on_ctrl_c(self):
        port = self.start_module("--flash-delay", "150", "--image", "image.txt")
        expected = subprocess.run([MODULE_SIM, "image", str(FIRMWARE)], capture_output=True,
                                  text=True, check=True).stdout
        # Twice: the second image replaces the first, which std::rename refuses on Windows.
        for _ in range(2):
            result = self.upload(port)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual((self.dir / "image.txt").read_bytes().decode(), expected)
        self.assertEqual(self.module_text().count("image written to image.txt"), 2,
                         self.module_text())
        # Wine turns SIGINT into the console's Ctrl-C.
        self.module.send_signal(signal.SIGINT)
        self.assertEqual(self.module.wait(timeout=30), 0)
        self.assertTrue(self.module_text().rstrip().endswith("quelvar-module-sim: stopped"))

    def test_its_faults_reach_the_loader(self):
        port = self.start_module("--fault", "erase:nak:E")
        result = self.upload(port)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.rstrip().endswith(
            "Error: Flash buffer erase error: Can not erase flash buffer"), result.stdout)

    def test_serial_says_it_needs_a_pseudo_terminal(self):
        with open(self.dir / "err.txt", "w") as err:
            result = subprocess.run([WINE, MODULE_SIM_EXE, "serial"], env=wine_environment(),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("pseudo-terminal", (self.dir / "err.txt").read_text())


if __name__ == "__main__":
    unittest.main()
