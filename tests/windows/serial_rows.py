#!/usr/bin/env python3
"""End-to-end serial rows of quelvar-cli.exe under Wine against the Linux substitute module.

The module serves its bootloader on a pseudo-terminal, and the Wine prefix maps a COM name
to it with a dosdevices/comN link: Wine opens that as a COM port (state, time-outs, reads,
writes). Where Wine differs from Windows:
- its COM ports are Linux devices underneath, and it does not enforce a port's sharing
  mode (a second open succeeds), so a port held by another program is proven by the error
  mapping of the Windows unit tests, not here;
- on a line that hung up, its ReadFile waits out the time-out and reads nothing while the
  port's other calls fail ("not ready"): the vanishing rows prove that the program still
  ends the read at once;
- a dosdevices link made by hand is not in the system's serial port map, so `ports` lists
  the ports that Wine found on the host (the map), which this script reads with reg.exe.

Environment: QUELVAR_CLI_EXE (the Windows quelvar-cli.exe), QUELVAR_MODULE_SIM (the Linux
quelvar-module-sim), WINE (the wine64 binary), WINEPREFIX (a prefix made beforehand), and
optionally QUELVAR_TEST_COM (the COM number to map, 17 by default: from COM10 on, the name
only opens as \\\\.\\COMn) and QUELVAR_TEST_FREE_COM (a COM number with no device, 18).

Run: python3 tests/windows/serial_rows.py [-v]
"""

import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI = os.environ.get("QUELVAR_CLI_EXE", "")
MODULE_SIM = os.environ.get("QUELVAR_MODULE_SIM", "")
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
PREFIX = os.environ.get("WINEPREFIX", "")
COM = int(os.environ.get("QUELVAR_TEST_COM", "17"))
FREE_COM = int(os.environ.get("QUELVAR_TEST_FREE_COM", "18"))

# Short time-outs for the rows; a row that waits them out says so.
TIMEOUTS = ["--hook-timeout-ms", "3000", "--erase-timeout-ms", "1000",
            "--record-timeout-ms", "1000", "--flash-timeout-ms", "4000"]
DATA_RECORDS = 24
RECORD_BYTES = 16


# From CTest every row must run: a missing program fails the run instead of skipping it.
if os.environ.get("QUELVAR_REQUIRE_ALL") and not (CLI and MODULE_SIM and PREFIX):
    sys.exit("QUELVAR_CLI_EXE, QUELVAR_MODULE_SIM and WINEPREFIX are needed")

def s3_record(address, data):
    """An S3 record, with its checksum computed here rather than by the program."""
    body = bytes([len(data) + 5]) + address.to_bytes(4, "big") + data
    checksum = 0xFF - (sum(body) & 0xFF)
    return "S3" + (body + bytes([checksum])).hex().upper()


def firmware():
    """The file's text, and the image the module must hold after it: one line of bytes."""
    data = bytes((i * 7 + 3) & 0xFF for i in range(DATA_RECORDS * RECORD_BYTES))
    lines = ["S00600004844521B"]
    for n in range(DATA_RECORDS):
        lines.append(s3_record(n * RECORD_BYTES, data[n * RECORD_BYTES:(n + 1) * RECORD_BYTES]))
    lines.append("S70500000000FA")
    return "\n".join(lines) + "\n", "00000000 " + data.hex().upper()


# The records as the program numbers them: the header #0, the data #1..#24, the count
# record it adds before the end record #25, the end record #26.
COUNT_RECORD = DATA_RECORDS + 1


def com_link(number):
    return os.path.join(PREFIX, "dosdevices", "com%d" % number)


class Module:
    """The substitute module on a pseudo-terminal that the prefix maps to COM<number>."""

    def __init__(self, number, faults=(), image=None):
        args = [MODULE_SIM, "serial", "--link", com_link(number), "--hook-interval", "20",
                "--flash-delay", "300"]
        for fault in faults:
            args += ["--fault", fault]
        if image:
            args += ["--image", image]
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 5
        while not os.path.islink(com_link(number)):
            if time.monotonic() > deadline or self.process.poll() is not None:
                text = self.text()
                self.stop()
                raise RuntimeError("the module did not make its line: " + text)
            time.sleep(0.02)

    def text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(10)
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Run:
    def __init__(self, code, out, err, elapsed):
        self.code, self.out, self.err, self.elapsed = code, out, err, elapsed

    def result(self):
        """The --json run's result event."""
        events = [json.loads(line) for line in self.out.splitlines() if line.strip()]
        self.events = events
        results = [e for e in events if e.get("event") == "result"]
        assert len(results) == 1, self.out
        return results[0]


def run_cli(*args, timeout=60):
    env = dict(os.environ, WINEDEBUG="-all")
    start = time.monotonic()
    done = subprocess.run([WINE, CLI] + list(args), capture_output=True, timeout=timeout,
                          env=env)
    return Run(done.returncode, done.stdout.decode(errors="replace").replace("\r\n", "\n"),
               done.stderr.decode(errors="replace").replace("\r\n", "\n"),
               time.monotonic() - start)


@unittest.skipUnless(CLI and MODULE_SIM and PREFIX,
                     "needs QUELVAR_CLI_EXE, QUELVAR_MODULE_SIM and WINEPREFIX")
class SerialRows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        text, cls.image = firmware()
        cls.path = os.path.join(cls.dir.name, "app.S19")
        with open(cls.path, "w") as file:
            file.write(text)
        # The prefix's drive z: is the root: Windows programs reach the file by its path.
        cls.windows_path = "Z:" + cls.path.replace("/", "\\")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def upload(self, *extra, com=COM):
        return run_cli("upload", "--com", str(com), "--json", *TIMEOUTS, *extra,
                       self.windows_path)

    def test_success_through_a_com_name_from_ten_on(self):
        image = os.path.join(self.dir.name, "received.txt")
        with Module(COM, image=image) as module:
            run = self.upload()
            log = module.text()
        self.assertEqual(run.code, 0, run.out + run.err + log)
        self.assertEqual(run.result(), {"event": "result", "code": 0, "format": "srec"})
        self.assertEqual(run.err, "")
        with open(image) as file:
            self.assertEqual(file.read().strip(), self.image, "every byte reached the module")
        self.assertIn("-> flash report: ACK", log)

    def test_every_reply_of_the_module(self):
        rows = [
            # fault, failed step, reply, cause
            ("erase:nak:E", "Erased", "erase failed", None),
            ("erase:nak:F", "Erased", "bad format", None),
            ("erase:silence", "Erased", "none", "timed out"),
            ("1:nak:W", "Received", "write failed", None),
            ("2:nak:A", "Received", "bad address", None),
            ("record:nak:N", "Received", "busy", None),
            ("3:nak:F", "Received", "bad format", None),
            ("%d:nak:C" % COUNT_RECORD, "Received", "bad count", None),
            ("1:unknown-letter", "Received", "nak", None),
            ("1:bad-status", "Received", "nak", None),
            ("1:nak", "Received", "nak", None),  # the letter never comes
            ("4:silence", "Received", "none", "timed out"),
            ("flash:bad-status", "Flashed", "nak", None),
            ("flash:silence", "Flashed", "none", "timed out"),
        ]
        for fault, step, reply, cause in rows:
            with self.subTest(fault=fault), Module(COM, [fault]) as module:
                run = self.upload()
                result = run.result()
                self.assertEqual(run.code, 1, module.text())
                self.assertEqual(result.get("step"), step, run.out)
                self.assertEqual(result.get("reply"), reply, run.out)
                self.assertEqual(result.get("cause"), cause, run.out)

    def test_no_hook_and_a_hook_drowned_in_noise(self):
        for fault, cause in [("test:silence", "timed out"), ("test:noise", "unexpected reply")]:
            with self.subTest(fault=fault), Module(COM, [fault]):
                run = self.upload()
                result = run.result()
                self.assertEqual(run.code, 1)
                self.assertEqual((result.get("step"), result.get("reply"), result.get("cause")),
                                 ("Link test", "none", cause), run.out)

    def test_a_com_name_with_no_device(self):
        if os.path.lexists(com_link(FREE_COM)):
            self.skipTest("COM%d is mapped in this prefix" % FREE_COM)
        run = self.upload(com=FREE_COM)
        result = run.result()
        self.assertEqual(run.code, 1)
        self.assertEqual((result.get("step"), result.get("reply"), result.get("cause")),
                         ("Link test", "port error", "no device"), run.out)
        self.assertIn("Can not open port COM%d..." % FREE_COM, run.out)
        self.assertEqual(run.err.count("\n"), 1, "one line of hint: " + run.err)

    def test_the_device_vanishing_mid_run_ends_the_read_at_once(self):
        # The module closes its line instead of answering the header, or a record. With
        # read time-outs of 30 s, a program that waited them out would take that long; one
        # that ends at once takes what a Wine start takes, seconds on a busy machine.
        for fault, step in [("erase:vanish", "Erased"), ("2:vanish", "Received")]:
            with self.subTest(fault=fault), Module(COM, [fault]):
                run = run_cli("upload", "--com", str(COM), "--json", "--hook-timeout-ms",
                              "30000", "--erase-timeout-ms", "30000", "--record-timeout-ms",
                              "30000", "--flash-timeout-ms", "30000", self.windows_path)
                result = run.result()
                self.assertEqual(run.code, 1)
                self.assertEqual((result.get("step"), result.get("reply"), result.get("cause")),
                                 (step, "none", "device gone"), run.out)
                self.assertLess(run.elapsed, 20.0, "the read waited for its time-out")

    def test_a_station_loads_several_modules_side_by_side_and_logs_the_digest(self):
        # Three modules on COM names of their own, one of which refuses the erase; the
        # digest in the log comes from Windows' own library (CNG).
        coms = [COM, 19, 20]
        images = [os.path.join(self.dir.name, "station%d.txt" % com) for com in coms]
        log_path = os.path.join(self.dir.name, "line.log")
        with Module(coms[0], image=images[0]) as first, \
                Module(coms[1], ["erase:nak:E"], image=images[1]), \
                Module(coms[2], image=images[2]):
            args = ["upload", "--json", "--log", "Z:" + log_path.replace("/", "\\")]
            for com in coms:
                args += ["--com", str(com)]
            run = run_cli(*args, *TIMEOUTS, self.windows_path)
            log = first.text()
        self.assertEqual(run.code, 1, run.out + run.err + log)
        events = [json.loads(line) for line in run.out.splitlines() if line.strip()]
        self.assertEqual(events[-1], {"event": "batch", "batch": 1, "modules": 3, "loaded": 2,
                                      "failed": 1, "cancelled": 0, "code": 1})
        results = {e["target"]: e for e in events if e["event"] == "result"}
        self.assertEqual(results["COM%d" % coms[0]]["code"], 0)
        self.assertEqual(results["COM%d" % coms[1]]["step"], "Erased")
        self.assertEqual(results["COM%d" % coms[2]]["code"], 0)
        for image in (images[0], images[2]):
            with open(image) as file:
                self.assertEqual(file.read().strip(), self.image, "every byte reached " + image)
        self.assertFalse(os.path.exists(images[1]))
        with open(self.path, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        with open(log_path) as file:
            lines = file.read().splitlines()
        self.assertEqual(len(lines), 3, lines)
        outcomes = {}
        for line in lines:
            fields = line.split("\t")
            self.assertEqual(fields[2:4], [self.windows_path, "sha256:" + digest], line)
            outcomes[fields[1]] = fields[4]
        self.assertEqual(outcomes["COM%d" % coms[0]], "OK")
        self.assertTrue(outcomes["COM%d" % coms[1]].startswith("FAILED at Erased: "), outcomes)

    def test_ports_lists_the_ports_of_the_serial_port_map(self):
        reg = subprocess.run([WINE, "reg", "query", r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"],
                             capture_output=True, env=dict(os.environ, WINEDEBUG="-all"))
        mapped = re.findall(r"REG_SZ\s+(COM\d+)", reg.stdout.decode(errors="replace"))
        run = run_cli("ports")
        self.assertEqual(run.code, 0, run.err)
        listed = [line.split()[0] for line in run.out.splitlines() if line.strip()]
        if mapped:
            self.assertEqual(sorted(listed, key=lambda name: int(name[3:])),
                             sorted(mapped, key=lambda name: int(name[3:])), run.out)
        else:
            self.assertIn("No COM port is present", run.out)


if __name__ == "__main__":
    unittest.main()
