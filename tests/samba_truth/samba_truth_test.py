"""Every key of the settings judged by the installed Samba.

For each key, on the sample tree and on a tree holding Debian's own smb.conf
(with the include the package adds): set on, set off, set on, each time read
back through `testparm -sv` run in the tree's namespace, which prints every
parameter as Samba resolves it, defaults included, and through get. Keys this
Samba cannot do are refused when turned on and leave every file as it was.
The protocol pair is checked from Debian's defaults: a change of the highest
version alone leaves the lowest where Samba had it.
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

ZEVO_API = os.environ.get('ZEVO_API_PROGRAM', 'build/cli/zevo-api')
SAMPLE_TREE = os.environ.get('ZEVO_SAMPLE_TREE', 'sample/tree')
DEBIAN_SMB_CONF = '/usr/share/samba/smb.conf'
API = 'ZEVO.Core.FileServ.SMB'
INCLUDE = '   include = /etc/samba/smbinfo.conf\n'

# key, {extra members sent with it}, [(parameter, when on, when off)]. A
# parameter's value None: absent from testparm's listing. 'contains:WORD':
# the value holds that word.
SWITCHES = [
    ('enable_op_lock', {}, [('oplocks', 'Yes', 'No')]),
    ('enable_local_master_browser', {}, [('local master', 'Yes', 'No')]),
    ('enable_smb2_leases', {}, [('smb2 leases', 'Yes', 'No')]),
    ('enable_durable_handles', {},
     [('durable handles', 'Yes', 'Yes'), ('kernel share modes', 'No', 'No'),
      ('posix locking', 'No', 'Yes')]),
    ('enable_reset_on_zero_vc', {}, [('reset on zero vc', 'Yes', 'No')]),
    ('enable_symlink', {'enable_widelink': False}, [('follow symlinks', 'Yes', 'No')]),
    ('enable_widelink', {'enable_symlink': True},
     [('wide links', 'Yes', 'No'), ('allow insecure wide links', 'Yes', 'No')]),
    ('enable_msdfs', {}, [('msdfs root', 'Yes', 'No')]),
    ('enable_dirsort', {}, [('vfs objects', 'contains:dirsort', '!contains:dirsort')]),
    ('enable_mask', {}, [('create mask', '0744', '0777'), ('directory mask', '0755', '0777')]),
    ('disable_strict_allocate', {}, [('strict allocate', 'No', 'Yes')]),
    ('enable_zevo_catia', {},
     [('vfs objects', 'contains:catia', '!contains:catia'),
      ('catia:mappings', 'contains:0x3a:0xf7', None)]),
    ('enable_vetofile', {'vetofile': '/*.tmp/'}, [('veto files', '/*.tmp/', '')]),
    # testparm prints its own debug level as "log level", whatever the files
    # say, so only get is judged for this one.
    ('enable_enhance_log', {}, []),
]
# Keys this Samba has no way to do.
NOT_AVAILABLE = ['zevo_wildcard_search', 'disable_shadow_copy']


def run(*args, check=True):
    result = subprocess.run([ZEVO_API, *args], capture_output=True, text=True, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError('%s: %s %s' % (' '.join(args), result.stdout, result.stderr))
    return result


def global_section(listing):
    """The [global] parameters of testparm -sv, name -> value."""
    values, inside = {}, False
    for line in listing.splitlines():
        if line.startswith('['):
            inside = line.strip() == '[global]'
        elif inside and line.startswith('\t') and ' = ' in line + ' ':
            name, _, value = line.strip().partition(' =')
            values[name] = value.strip()
    return values


def files_of(tree):
    found = {}
    for folder in ('etc',):
        for root, _, names in os.walk(os.path.join(tree, folder)):
            for name in names:
                path = os.path.join(root, name)
                with open(path, 'rb') as file:
                    found[os.path.relpath(path, tree)] = file.read()
    return found


class Tree:
    def __init__(self, debian):
        self.root = tempfile.mkdtemp(prefix='zevo-truth.')
        shutil.copytree(SAMPLE_TREE, self.root, dirs_exist_ok=True, symlinks=True)
        if debian:
            with open(DEBIAN_SMB_CONF) as file:
                lines = file.readlines()
            # The include as the last line of [global], as the package adds it.
            at = next(i for i, line in enumerate(lines) if line.startswith('[homes]'))
            lines.insert(at, INCLUDE)
            with open(os.path.join(self.root, 'etc/samba/smb.conf'), 'w') as file:
                file.writelines(lines)
            os.remove(os.path.join(self.root, 'etc/samba/smbinfo.conf'))
        # The service off: no daemon is acted on, only the files change.
        self.set({})

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def call(self, method, params=None, version=3):
        args = ['--root', self.root, 'call', API, str(version), method]
        if params is not None:
            args.append(json.dumps(params))
        return json.loads(run(*args, check=False).stdout)

    def set(self, members):
        return self.call('set', dict({'enable_samba': False}, **members))

    def get(self):
        reply = self.call('get')
        assert reply['success'], reply
        return reply['data']

    def samba(self):
        listing = run('--root', self.root, 'exec', '--', 'testparm', '-sv').stdout
        return global_section(listing)


def defaults():
    return global_section(subprocess.run(['testparm', '-sv', '/dev/null'], capture_output=True,
                                         text=True, check=True).stdout)


class TruthTest(unittest.TestCase):
    maxDiff = None

    def expect(self, samba, parameter, expected, where):
        value = samba.get(parameter)
        if expected is None:
            self.assertNotIn(parameter, samba, where)
        elif expected == 'default':
            self.assertEqual(value, defaults().get(parameter), where)
        elif expected.startswith('!contains:'):
            self.assertNotIn(expected[10:], (value or '').split(), where)
        elif expected.startswith('contains:'):
            self.assertIn(expected[9:], value or '', where)
        else:
            self.assertEqual(value, expected, where)

    def each_tree(self, check):
        for debian in (False, True):
            tree = Tree(debian)
            try:
                with self.subTest(tree='debian' if debian else 'sample'):
                    check(tree, 'debian' if debian else 'sample')
            finally:
                tree.remove()

    def test_every_switch_does_in_samba_what_it_says(self):
        def check(tree, name):
            for key, extra, parameters in SWITCHES:
                for value in (True, False, True):
                    where = '%s tree: %s %s' % (name, key, value)
                    reply = tree.set(dict(extra, **{key: value}))
                    self.assertTrue(reply['success'], '%s: %s' % (where, reply))
                    samba = tree.samba()
                    for parameter, on, off in parameters:
                        self.expect(samba, parameter, on if value else off,
                                    '%s: %s' % (where, parameter))
                    self.assertEqual(tree.get()[key], value, where)
        self.each_tree(check)

    def test_encryption_levels(self):
        def check(tree, name):
            for level, samba_value in ((2, 'required'), (0, 'No'), (1, 'default'), (2, 'required')):
                where = '%s tree: smb_encrypt_transport %d' % (name, level)
                self.assertTrue(tree.set({'smb_encrypt_transport': level})['success'], where)
                self.assertEqual(tree.samba()['server smb encrypt'], samba_value, where)
                self.assertEqual(tree.get()['smb_encrypt_transport'], level, where)
        self.each_tree(check)

    def test_what_this_samba_cannot_do_is_refused_on_and_passes_off(self):
        def check(tree, name):
            for key in NOT_AVAILABLE:
                before = files_of(tree.root)
                reply = tree.set({key: True})
                self.assertEqual(reply.get('error', {}).get('code'), 2001, '%s %s' % (name, key))
                self.assertEqual(files_of(tree.root), before, '%s %s' % (name, key))
                self.assertTrue(tree.set({key: False})['success'])
                self.assertFalse(tree.get()[key])
            # Nothing written is unknown to Samba.
            listing = run('--root', tree.root, 'exec', '--', 'testparm', '-s', check=False)
            self.assertNotIn('Unknown parameter', listing.stderr, name)
        self.each_tree(check)

    def test_protocol_pair_from_debians_defaults(self):
        tree = Tree(debian=True)
        try:
            document = tree.get()
            samba = tree.samba()
            self.assertEqual((samba['server min protocol'], samba['server max protocol']),
                             ('SMB2_02', 'SMB3'))
            self.assertEqual((document['smb_min_protocol'], document['smb_max_protocol']), (1, 3))
            # The highest version alone: the lowest stays where Samba had it,
            # SMB1 is not switched on.
            self.assertTrue(tree.set({'smb_max_protocol': 2})['success'])
            samba = tree.samba()
            self.assertEqual(samba['server min protocol'], 'SMB2_02')
            self.assertNotEqual(samba['server max protocol'], 'SMB3')
            self.assertEqual((tree.get()['smb_min_protocol'], tree.get()['smb_max_protocol']), (1, 2))
            with open(os.path.join(tree.root, 'etc/samba/smb.conf')) as file:
                self.assertNotIn('min protocol', file.read())
            # Both, as asked; then the pair back.
            self.assertTrue(tree.set({'smb_max_protocol': 3, 'smb_min_protocol': 0})['success'])
            self.assertEqual(tree.samba()['server min protocol'], 'NT1')
            self.assertTrue(tree.set({'smb_max_protocol': 3, 'smb_min_protocol': 1})['success'])
            self.assertEqual(tree.samba()['server min protocol'], 'SMB2')
            self.assertEqual(tree.get()['smb_min_protocol'], 1)
        finally:
            tree.remove()


if __name__ == '__main__':
    if os.geteuid() != 0:
        print('skipped: the trees are mounted in namespaces of their own, which needs root')
        raise SystemExit(0)
    unittest.main(verbosity=2)
