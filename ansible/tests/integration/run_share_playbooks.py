#!/usr/bin/env python
"""A real ansible-playbook keeping a shared folder of an appliance on loopback.

The appliance is a fresh copy of the sample tree served by `zevo-api serve`
with the shared-folders module (ZEVO_SHARES_MODULE) and placeholder daemons
(tests/page/appliance_server.py).

Run by CTest with ZEVO_API_PROGRAM, ZEVO_SAMPLE_TREE, ZEVO_PLACEHOLDER_DAEMON
and ZEVO_SHARES_MODULE set.
"""

import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTION = os.path.dirname(os.path.dirname(HERE))
REPO = os.path.dirname(COLLECTION)
sys.path.insert(0, os.path.join(REPO, 'tests', 'page'))
sys.path.insert(0, HERE)

import appliance_server  # noqa: E402
from run_playbooks import recap, run_playbook, tree_digest  # noqa: E402

HOST = 'appliance1'
HAND_WRITTEN = '\n; by hand\n[Scans]\n\tpath = /var/lib/zevo/shares/public\n\tcreate mask = 0660\n'


class SharePlaybookTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='zevo-ansible-shares.')
        collections = os.path.join(cls.work, 'collections', 'ansible_collections', 'zevo')
        os.makedirs(collections)
        os.symlink(COLLECTION, os.path.join(collections, 'appliance'))
        cls.server = appliance_server.ApplianceServer()
        cls.server.serve_args += ['--module', os.environ['ZEVO_SHARES_MODULE']]
        cls.server.before_start = lambda server: server.write(
            '/etc/samba/smb.conf', server.read('/etc/samba/smb.conf') + HAND_WRITTEN)
        try:
            cls.server.__enter__()
        except BaseException:
            cls.tearDownClass()
            raise
        with open(os.path.join(cls.work, 'inventory.json'), 'w') as file:
            json.dump({'all': {'hosts': {HOST: {
                'ansible_connection': 'local', 'ansible_python_interpreter': '/usr/bin/python3',
                'zevo_url': cls.server.url, 'zevo_password': appliance_server.ADMIN_PASSWORD}}}},
                file)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def playbook(self, playbook, share=None, *options):
        return run_playbook(self.work, 'inventory.json', playbook, {'share': share or {}}, options)

    def smb_conf(self):
        return self.server.read('/etc/samba/smb.conf')

    def test_create_again_check_refuse_remove(self):
        team = {'name': 'team', 'path': '/var/lib/zevo/shares/docs', 'read_only': False,
                'valid_users': ['admin', '@administrators'], 'recycle_bin': True}
        code, output = self.playbook('share.yml', team)
        self.assertEqual(code, 0, output)
        self.assertEqual(recap(output)[HOST]['changed'], 1, output)
        self.assertIn('\n[team]\n', self.smb_conf())
        self.assertIn(HAND_WRITTEN, self.smb_conf())

        # The same again, the names in another order: nothing to do.
        code, output = self.playbook('share.yml', dict(team, valid_users=['@administrators', 'admin']))
        self.assertEqual(code, 0, output)
        self.assertEqual(recap(output)[HOST]['changed'], 0, output)

        # Check mode previews on a copy: the diff, and not a byte written.
        before = tree_digest(self.server.tree)
        code, output = self.playbook('share.yml', dict(team, comment='Team files'), '--check', '--diff')
        self.assertEqual(code, 0, output)
        self.assertEqual(recap(output)[HOST]['changed'], 1, output)
        self.assertIn('+++ /etc/samba/smb.conf', output)
        self.assertRegex(output, r'(?m)^\+\s*comment = Team files$')
        self.assertIn('comment: "Team files"', output)
        self.assertEqual(tree_digest(self.server.tree), before)

        # A refusal names the field and changes nothing.
        code, output = self.playbook('share.yml', {'name': 'system', 'path': '/etc'})
        self.assertNotEqual(code, 0, output)
        self.assertEqual(recap(output)[HOST]['changed'], 0, output)
        self.assertIn('path: a system folder', output)
        self.assertNotIn('[system]', self.smb_conf())

        # smb_info lists every share, the hand-written one with its other parameters.
        code, output = self.playbook('share_info.yml')
        self.assertEqual(code, 0, output)
        self.assertRegex(output, r'"name\\?": \\?"team\\?"')
        self.assertRegex(output, r'"create mask\\?": \\?"0660\\?"')

        # A previewed remove says it closes the share's connections.
        code, output = self.playbook('share.yml', {'name': 'team', 'state': 'absent'}, '--check')
        self.assertEqual(code, 0, output)
        self.assertEqual(recap(output)[HOST]['changed'], 1, output)
        self.assertRegex(output, r'closes the connections to\s+share team')
        self.assertIn('\n[team]\n', self.smb_conf())

        for expected in (1, 0):
            code, output = self.playbook('share.yml', {'name': 'TEAM', 'state': 'absent'})
            self.assertEqual(code, 0, output)
            self.assertEqual(recap(output)[HOST]['changed'], expected, output)
        self.assertNotIn('[team]', self.smb_conf())
        self.assertTrue(self.smb_conf().endswith(HAND_WRITTEN), self.smb_conf())


if __name__ == '__main__':
    unittest.main()
