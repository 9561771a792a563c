"""A fresh copy of the sample appliance tree served by `zevo-api serve`.

The tree's services run the placeholder daemon instead of Samba, so restarts
and reloads answer at once, and the server runs in a pid namespace of its
own: when it ends, every daemon a call started ends with it. tini is the
namespace's first process, so that stopped daemons are reaped there as they
are on a real system, and the server is its only child.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ADMIN_USER = 'admin'
# A throw-away password for a throw-away tree, made anew for every run.
ADMIN_PASSWORD = 'page-test-' + os.urandom(8).hex()

SERVICE_DAEMONS = [('samba', 'smbd'), ('nmbd', 'nmbd'), ('winbindd', 'winbindd')]
CONTROL_DIR = 'usr/zevo/etc/zevoservice.d'
START_TIMEOUT = 30
STOP_TIMEOUT = 30


def _environment(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f'{name} is not set (the tests are run by CTest)')
    return value


class ApplianceServer:
    def __init__(self):
        self.api = _environment('ZEVO_API_PROGRAM')
        self.sample = _environment('ZEVO_SAMPLE_TREE')
        self.daemon = _environment('ZEVO_PLACEHOLDER_DAEMON')
        self.tree = None
        self.process = None
        # What `serve` is started with (a TLS server adds its certificate).
        self.serve_args = ['--listen', '127.0.0.1:0']
        self.url = None
        # Called with this server once the tree is made, before it serves.
        self.before_start = lambda server: None

    def __enter__(self):
        try:
            self._make_tree()
            self.set_password(ADMIN_USER, ADMIN_PASSWORD)
            self.before_start(self)
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *unused):
        self.stop()

    def path(self, appliance_path):
        """The tree's copy of an appliance path such as /etc/samba/smb.conf."""
        return os.path.join(self.tree, appliance_path.lstrip('/'))

    def read(self, appliance_path):
        with open(self.path(appliance_path), encoding='utf-8') as file:
            return file.read()

    def write(self, appliance_path, text):
        with open(self.path(appliance_path), 'w', encoding='utf-8') as file:
            file.write(text)

    def _make_tree(self):
        self.tree = tempfile.mkdtemp(prefix='zevo-page-tree.')
        shutil.copytree(self.sample, self.tree, symlinks=True, dirs_exist_ok=True)
        for service, daemon in SERVICE_DAEMONS:
            pidfile = f'/run/samba/{daemon}.pid'
            self.write(f'{CONTROL_DIR}/{service}.cfg',
                       f'# Test copy: the placeholder daemon stands in for {daemon}.\n'
                       f'program = {self.daemon}\n'
                       f'arguments = --pidfile {pidfile} --journal /var/log/zevo/{service}.journal\n'
                       f'pidfile = {pidfile}\n')

    def set_password(self, user, password):
        subprocess.run([self.api, '--root', self.tree, 'passwd', user],
                       input=password, text=True, check=True,
                       stdout=subprocess.DEVNULL, timeout=START_TIMEOUT)

    def set_password_of_non_administrator(self, user, password):
        """A password for an account outside "administrators", which
        `zevo-api passwd` refuses: set while the account is briefly in the
        group, which is then as it was."""
        group_file = os.path.join(self.tree, 'etc/group')
        with open(group_file) as file:
            groups = file.read()
        lines = [line + ',' + user if line.startswith('administrators:') else line
                 for line in groups.split('\n')]
        with open(group_file, 'w') as file:
            file.write('\n'.join(lines))
        try:
            self.set_password(user, password)
        finally:
            with open(group_file, 'w') as file:
                file.write(groups)

    def _start(self):
        command = ['unshare', '--pid', '--fork', '--mount-proc', '--kill-child=SIGTERM', 'tini', '--',
                   self.api, '--root', self.tree, 'serve'] + self.serve_args
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 1.0)
            if not ready:
                if self.process.poll() is not None:
                    break
                continue
            line = self.process.stdout.readline()
            if not line:
                break
            if line.startswith('listening on '):
                self.url = line.split()[-1].rstrip('/')
                return
        raise RuntimeError('zevo-api serve did not say where it listens')

    def _namespace_init(self):
        """The pid of tini, unshare's one child, or None."""
        try:
            with open(f'/proc/{self.process.pid}/task/{self.process.pid}/children') as file:
                children = file.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def stop(self):
        """Stops the server as SIGTERM does; returns its exit code."""
        code = None
        if self.process is not None:
            if self.process.poll() is None:
                # tini passes SIGTERM on to the server, which stops gracefully;
                # the daemons end with the pid namespace, and unshare exits
                # with the server's code.
                init = self._namespace_init()
                if init is not None:
                    os.kill(init, signal.SIGTERM)
                else:
                    os.killpg(self.process.pid, signal.SIGTERM)
                try:
                    self.process.wait(STOP_TIMEOUT)
                except subprocess.TimeoutExpired:
                    os.killpg(self.process.pid, signal.SIGKILL)
                    self.process.wait()
            code = self.process.returncode
            self.process.stdout.close()
            self.process = None
        if self.tree is not None:
            tree, self.tree = self.tree, None
            shutil.rmtree(tree, onerror=lambda function, path, error: print(
                f'cannot remove {path}: {error[1]}', file=sys.stderr))
        return code
