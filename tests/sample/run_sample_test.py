#!/usr/bin/env python3
"""scripts/run-sample on the tests' own build, stopped as a user would stop it.

For SIGINT and for SIGTERM, sent to the script's process alone (not to a
terminal's whole process group): the script names its stages, the server
answers with the history empty (the sample's own setup is no administrator's
change), the command it prints runs on the running sample's tree, and the signal ends the run within a bound, exit 0, with the copy
of the tree removed and no process of it left.
Usage: run_sample_test.py PATH/TO/run-sample (ZEVO_SAMPLE_BUILT=1 and
ZEVO_SAMPLE_LISTEN=127.0.0.1:0 in the environment, as CTest sets them).
"""

import http.cookiejar
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else None
START_TIMEOUT = 120
STOP_TIMEOUT = 60


class Run:
    """One run of the script, its stderr and stdout read as they come."""

    def __init__(self):
        self.process = subprocess.Popen([SCRIPT], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, text=True,
                                        start_new_session=True)
        self.lines = []
        self.changed = threading.Condition()
        for stream in (self.process.stdout, self.process.stderr):
            threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.changed:
                self.lines.append(line.rstrip('\n'))
                self.changed.notify_all()

    def wait_for(self, pattern, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for line in self.lines:
                    match = re.search(pattern, line)
                    if match:
                        return match
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise AssertionError('no line matching %r in:\n%s' % (
                        pattern, '\n'.join(self.lines)))
                self.changed.wait(min(left, 0.5))

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def processes_naming(text):
    found = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as file:
                if text.encode() in file.read():
                    found.append(pid)
        except OSError:
            pass
    return found


class RunSampleTest(unittest.TestCase):
    def test_stages_empty_history_and_a_stop_by_either_signal(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signal_number.name):
                run = Run()
                try:
                    self.check_run(run, signal_number)
                finally:
                    run.kill()

    def check_run(self, run, signal_number):
        work = os.path.dirname(run.wait_for(r'copy of the sample tree in (\S+)…').group(1))
        url = run.wait_for(r'listening on (http://127\.0\.0\.1:\d+)').group(1)
        password = run.wait_for(r'one-time password (\S+)').group(1)
        run.wait_for(r'starting smbd, nmbd and winbindd')

        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                             urllib.request.HTTPCookieProcessor(
                                                 http.cookiejar.CookieJar()))
        body = json.dumps({'user': 'admin', 'password': password}).encode()
        opener.open(urllib.request.Request(url + '/api/login', data=body,
                                           headers={'Content-Type': 'application/json'}))
        with opener.open(url + '/api/history') as reply:
            history = json.load(reply)
        self.assertEqual(history['data']['entries'], [], history)
        # The command it prints reaches the running sample's tree.
        enter = run.wait_for(r'to run a command on this sample .*?: (nsenter .*? --root \S+) exec --')
        shown = subprocess.run(enter.group(1).split() + ['exec', '--', 'cat', '/etc/samba/smb.conf'],
                               capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn('workgroup = SAMPLE', shown.stdout)

        os.kill(run.process.pid, signal_number)
        try:
            code = run.process.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail('run-sample did not stop on %s:\n%s' % (signal_number.name,
                                                              '\n'.join(run.lines)))
        self.assertEqual(code, 0, '\n'.join(run.lines))
        self.assertFalse(os.path.exists(work), work)
        # The kernel ends the rest of the pid namespace once its first
        # process has gone; those may take a moment to leave /proc.
        deadline = time.monotonic() + STOP_TIMEOUT
        while processes_naming(work) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(processes_naming(work), [])


if __name__ == '__main__':
    if os.geteuid() != 0 or shutil.which('smbd', path='/usr/sbin:/usr/bin') is None:
        print('run-sample needs root and Debian\'s Samba: skipped', file=sys.stderr)
        sys.exit(77)
    unittest.main()
