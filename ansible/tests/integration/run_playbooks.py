#!/usr/bin/env python
"""A real ansible-playbook against three appliances served on loopback.

Each appliance is a fresh copy of the sample tree served by `zevo-api serve`
with placeholder daemons (tests/page/appliance_server.py); the third serves
HTTPS with a certificate made for this run. The collection is put on
ANSIBLE_COLLECTIONS_PATH through a link, as an installed one would be.

Run by CTest with ZEVO_API_PROGRAM, ZEVO_SAMPLE_TREE and
ZEVO_PLACEHOLDER_DAEMON set; exits 77 when ansible-playbook is missing.
"""

import ast
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTION = os.path.dirname(os.path.dirname(HERE))
REPO = os.path.dirname(COLLECTION)
sys.path.insert(0, os.path.join(REPO, 'tests', 'page'))
sys.path.insert(0, HERE)

import appliance_server  # noqa: E402
import settings_doc  # noqa: E402

HOSTS = ['appliance1', 'appliance2', 'appliance3']
PLAYBOOK_TIMEOUT = 300
# Files the server itself writes while it serves (the history, the known
# logins a login updates); everything else in a tree must stay byte for
# byte as it was through a check run.
# The server's own bookkeeping, which changes without any setting changing:
# the history, known logins, the learned prompt, the status sampled each
# minute, the cache of what the installed Samba is.
SERVER_STATE = re.compile(
    r'^(var/lib/zevo/(admin-history\.sqlite|known-logins|login-prompt|samples/)|var/cache/zevo/)')


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1, and one the client does not know."""
    paths = {}
    for name in ('appliance', 'stranger'):
        cert, key = os.path.join(folder, name + '.pem'), os.path.join(folder, name + '.key')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt',
                        'ec_paramgen_curve:P-256', '-nodes', '-days', '2', '-subj',
                        '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                        '-keyout', key, '-out', cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        paths[name] = (cert, key)
    return paths


def tree_digest(tree):
    digests = {}
    for folder, unused, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, tree)
            if SERVER_STATE.match(relative) or os.path.islink(path):
                continue
            with open(path, 'rb') as file:
                digests[relative] = hashlib.sha256(file.read()).hexdigest()
    return digests


def recap(output):
    """{host: {'ok': n, 'changed': n, 'failed': n, ...}} from a play's recap."""
    counts = {}
    for line in output.splitlines():
        match = re.match(r'^(\S+)\s+:\s+(.*)$', line)
        if match and match.group(1) in HOSTS:
            counts[match.group(1)] = dict((key, int(value)) for key, value in
                                          re.findall(r'(\w+)=(\d+)', match.group(2)))
    return counts


def describe(server, version):
    """The server's description of the keys of a version, read as a client would."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPCookieProcessor())
    login = json.dumps({'user': appliance_server.ADMIN_USER,
                        'password': appliance_server.ADMIN_PASSWORD}).encode()
    opener.open(urllib.request.Request(server.url + '/api/login', data=login,
                                       headers={'Content-Type': 'application/json'}))
    with opener.open('%s/api/describe/ZEVO.Core.FileServ.SMB/%d' % (server.url, version)) as reply:
        return json.load(reply)['data']


class PlaybookTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='zevo-ansible.')
        collections = os.path.join(cls.work, 'collections', 'ansible_collections', 'zevo')
        os.makedirs(collections)
        os.symlink(COLLECTION, os.path.join(collections, 'appliance'))
        cls.certs = make_certificate(cls.work)
        cls.servers = []
        cls.tokens = []
        try:
            for index in range(3):
                server = appliance_server.ApplianceServer()
                server.before_start = cls.make_token
                if index == 2:
                    cert, key = cls.certs['appliance']
                    server.serve_args += ['--tls-cert', cert, '--tls-key', key]
                server.__enter__()
                cls.servers.append(server)
        except BaseException:
            cls.tearDownClass()
            raise
        cls.write_inventory('inventory.json', {})

    @classmethod
    def make_token(cls, server):
        """A token of the appliance's own, made before it serves."""
        made = subprocess.run([server.api, '--root', server.tree, 'token', 'create',
                               appliance_server.ADMIN_USER, 'ansible'],
                              capture_output=True, text=True, timeout=60, check=True)
        cls.tokens.append(made.stdout.strip())

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers:
            server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def write_inventory(cls, name, overrides):
        hosts = {}
        for host, server in zip(HOSTS, cls.servers):
            variables = {'ansible_connection': 'local',
                         'ansible_python_interpreter': '/usr/bin/python3',
                         'zevo_url': server.url,
                         'zevo_password': appliance_server.ADMIN_PASSWORD,
                         'zevo_ca_path': cls.certs['appliance'][0]}
            variables.update(overrides.get(host, {}))
            hosts[host] = variables
        with open(os.path.join(cls.work, name), 'w') as file:
            json.dump({'all': {'hosts': hosts}}, file)

    def playbook(self, settings, *options, inventory='inventory.json', playbook='apply.yml',
                 environment=None):
        variables = os.path.join(self.work, 'settings.json')
        with open(variables, 'w') as file:
            json.dump({'smb_settings': settings}, file)
        environment = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=os.path.join(self.work, 'collections'),
                           ANSIBLE_NOCOLOR='1', ANSIBLE_FORCE_COLOR='0', ANSIBLE_RETRY_FILES_ENABLED='0',
                           ANSIBLE_LOCAL_TEMP=os.path.join(self.work, 'tmp'),
                           ANSIBLE_HOME=os.path.join(self.work, 'home'), NO_PROXY='127.0.0.1',
                           **(environment or {}))
        command = ['ansible-playbook', '-i', os.path.join(self.work, inventory),
                   os.path.join(HERE, playbook), '-e', '@' + variables] + list(options)
        run = subprocess.run(command, env=environment, capture_output=True, text=True,
                             timeout=PLAYBOOK_TIMEOUT)
        return run.returncode, run.stdout + run.stderr

    def smb_conf(self, server):
        return server.read('/etc/samba/smb.conf')

    def test_apply_then_idempotent_then_check_then_one_bad_password(self):
        code, output = self.playbook({'workgroup': 'OFFICE', 'smb_min_protocol': 1})
        self.assertEqual(code, 0, output)
        for host in HOSTS:
            self.assertEqual(recap(output)[host]['changed'], 1, output)
        for server in self.servers:
            self.assertRegex(self.smb_conf(server), r'(?m)^\s*workgroup = OFFICE$')
            self.assertRegex(self.smb_conf(server), r'(?m)^\s*min protocol = SMB2$')

        code, output = self.playbook({'workgroup': 'OFFICE', 'smb_min_protocol': 1})
        self.assertEqual(code, 0, output)
        for host in HOSTS:
            self.assertEqual(recap(output)[host]['changed'], 0, output)

        before = [tree_digest(server.tree) for server in self.servers]
        code, output = self.playbook({'workgroup': 'LAB', 'smb_max_protocol': 2},
                                     '--check', '--diff')
        self.assertEqual(code, 0, output)
        for host in HOSTS:
            self.assertEqual(recap(output)[host]['changed'], 1, output)
        self.assertIn('+++ /etc/samba/smb.conf', output)
        self.assertRegex(output, r'(?m)^-\s*workgroup = OFFICE$')
        self.assertRegex(output, r'(?m)^\+\s*workgroup = LAB$')
        self.assertRegex(output, r'connected clients\s+are disconnected')
        after = [tree_digest(server.tree) for server in self.servers]
        changed = [sorted(path for path in set(old) | set(new) if old.get(path) != new.get(path))
                   for old, new in zip(before, after)]
        self.assertEqual(changed, [[] for _ in self.servers], 'files a check-mode run changed')

        self.write_inventory('one-wrong.json', {'appliance2': {'zevo_password': 'not-the-password'}})
        code, output = self.playbook({'workgroup': 'LAB'}, inventory='one-wrong.json')
        self.assertNotEqual(code, 0, output)
        counts = recap(output)
        self.assertEqual(counts['appliance2']['failed'], 1, output)
        self.assertIn('login as admin refused (HTTP 401', output)
        for host, server in ((HOSTS[0], self.servers[0]), (HOSTS[2], self.servers[2])):
            self.assertEqual(counts[host]['failed'], 0, output)
            self.assertEqual(counts[host]['changed'], 1, output)
            self.assertRegex(self.smb_conf(server), r'(?m)^\s*workgroup = LAB$')
        self.assertRegex(self.smb_conf(self.servers[1]), r'(?m)^\s*workgroup = OFFICE$')

    def test_refusals_before_and_by_the_appliance(self):
        code, output = self.playbook({'workgroup': 7, 'no_such_key': True})
        self.assertNotEqual(code, 0, output)
        self.assertIn('settings refused before anything was sent', output)
        self.assertIn('unknown key no_such_key', output)

        # The range is the description's: refused before the appliance sees it.
        code, output = self.playbook({'smb_min_protocol': 3, 'smb_max_protocol': 'SMB2'})
        self.assertNotEqual(code, 0, output)
        # The protocol named in the task is named in the message.
        self.assertIn('smb_min_protocol (3) must not be above smb_max_protocol (SMB2)', output)
        for host in HOSTS:
            self.assertEqual(recap(output)[host]['changed'], 0, output)

    def test_defaults_for_the_group_environment_and_protocol_names(self):
        environment = {'ZEVO_USER': appliance_server.ADMIN_USER,
                       'ZEVO_PASSWORD': appliance_server.ADMIN_PASSWORD}
        code, output = self.playbook({'smb_min_protocol': 'SMB2', 'smb_max_protocol': 'smb3'},
                                     playbook='defaults.yml', environment=environment)
        self.assertEqual(code, 0, output)
        self.assertEqual(output.count('"smb_min_protocol": 1'), len(HOSTS), output)
        self.assertEqual(output.count('"smb_max_protocol": 3'), len(HOSTS), output)
        self.assertNotIn(appliance_server.ADMIN_PASSWORD, output)

    def test_a_token_per_appliance_in_place_of_the_password(self):
        tokens = {host: {'zevo_token': token} for host, token in zip(HOSTS, self.tokens)}
        self.write_inventory('tokens.json', tokens)
        code, output = self.playbook({'workgroup': 'TOKENS'}, inventory='tokens.json',
                                     playbook='tokens.yml')
        self.assertEqual(code, 0, output)
        for server in self.servers:
            self.assertRegex(self.smb_conf(server), r'(?m)^\s*workgroup = TOKENS$')
        for token in tokens.values():
            self.assertNotIn(token['zevo_token'], output)

        # A wrong token fails its appliance alone.
        tokens['appliance2'] = {'zevo_token': '0' * 64}
        self.write_inventory('one-wrong-token.json', tokens)
        code, output = self.playbook({'workgroup': 'TOKENS2'}, inventory='one-wrong-token.json',
                                     playbook='tokens.yml')
        self.assertNotEqual(code, 0, output)
        self.assertEqual(recap(output)['appliance2']['failed'], 1, output)
        self.assertEqual(recap(output)['appliance1']['failed'], 0, output)

    def test_documentation_lists_the_keys_of_the_servers_description(self):
        description = describe(self.servers[0], 3)
        module = os.path.join(COLLECTION, 'plugins', 'modules', 'smb_settings.py')
        with open(module) as file:
            tree = ast.parse(file.read())
        text = next(node.value.value for node in tree.body if isinstance(node, ast.Assign)
                    and getattr(node.targets[0], 'id', None) == 'DOCUMENTATION')
        documented = [line for line in
                      yaml.safe_load(text)['options']['settings']['description']
                      if line.startswith('C(')]
        expected = settings_doc.key_lines(description)
        self.assertEqual(documented, expected,
                         "smb_settings documents keys that differ from the server's description; "
                         'the lines to paste:\n' + '\n'.join(
                             '      - ' + json.dumps(line) for line in expected))

    def test_tls_certificate_is_checked(self):
        code, output = self.playbook({}, playbook='info.yml')
        self.assertEqual(code, 0, output)
        self.assertIn('"workgroup":', output)

        stranger = self.certs['stranger'][0]
        self.write_inventory('stranger.json', {'appliance3': {'zevo_ca_path': stranger}})
        code, output = self.playbook({}, '--limit', 'appliance3', inventory='stranger.json',
                                     playbook='info.yml')
        self.assertNotEqual(code, 0, output)
        self.assertRegex(output, r'(?i)certificate verify failed|CERTIFICATE_VERIFY_FAILED')


if __name__ == '__main__':
    if shutil.which('ansible-playbook') is None:
        print('ansible-playbook is not installed', file=sys.stderr)
        sys.exit(77)
    unittest.main()
