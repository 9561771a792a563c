"""Unit tests of the collection's client: what is checked, planned and shown."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import unittest

from ansible_collections.zevo.appliance.plugins.module_utils import zevo_api

CURRENT = {
    'enable_samba': True, 'workgroup': 'WORKGROUP', 'wins': '', 'smb_min_protocol': 0,
    'smb_max_protocol': 3, 'enable_symlink': True, 'enable_widelink': False,
    'enable_vetofile': False, 'vetofile': '', 'offline_files_support': False,
}


class CheckSettingsTest(unittest.TestCase):
    def test_refusals_name_each_key(self):
        cases = [
            ({'workgroup': 'OFFICE', 'enable_samba': True}, []),
            ({'no_such_key': 1}, ['unknown key no_such_key']),
            ({'enable_samba': 'yes'}, ['enable_samba must be a boolean']),
            ({'smb_min_protocol': True}, ['smb_min_protocol must be an integer']),
            ({'smb_max_protocol': 4}, ['smb_max_protocol must be one of [0, 1, 2, 3]']),
            ({'workgroup': 7}, ['workgroup must be a string']),
            ({'offline_files_support': False}, ['unknown key offline_files_support']),
        ]
        for settings, expected in cases:
            with self.subTest(settings=settings):
                problems = zevo_api.check_settings(settings, zevo_api.FALLBACK_KEYS)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), problem)

    def test_the_servers_description_rules_over_the_built_in_table(self):
        description = {
            'keys': [
                {'name': 'workgroup', 'type': 'string', 'max_bytes': 5, 'one_line': True,
                 'not_blank': True, 'no_outer_blanks': True},
                {'name': 'smb_encrypt_transport', 'type': 'integer', 'min': 0, 'max': 2},
                {'name': 'offline_files_support', 'type': 'boolean', 'read_only': True},
            ],
            'together': [['smb_min_protocol', 'smb_max_protocol']],
        }
        keys, together = zevo_api.keys_of_description(description)
        self.assertEqual(sorted(keys), ['smb_encrypt_transport', 'workgroup'])
        self.assertEqual(together, [('smb_min_protocol', 'smb_max_protocol')])
        self.assertEqual(zevo_api.check_settings({'workgroup': 'OFFICE'}, keys),
                         ['workgroup is longer than 5 bytes'])
        self.assertEqual(zevo_api.check_settings({'workgroup': 'A\nB'}, keys),
                         ['workgroup must be one line'])
        self.assertEqual(zevo_api.check_settings({'workgroup': ' \t'}, keys),
                         ['workgroup must not be empty or blank'])
        self.assertEqual(zevo_api.check_settings({'workgroup': ' WG'}, keys),
                         ['workgroup must not begin or end with a blank'])
        self.assertEqual(len(zevo_api.check_settings({'smb_encrypt_transport': 3}, keys)), 1)

    def test_no_description_gives_the_built_in_table(self):
        for description in (None, {}, {'keys': 'x'}):
            keys, together = zevo_api.keys_of_description(description)
            self.assertIn('workgroup', keys)
            self.assertIn(('vetofile', 'enable_vetofile'), together)


class PlanSetTest(unittest.TestCase):
    def plan(self, desired):
        return zevo_api.plan_set(CURRENT, desired, zevo_api.FALLBACK_TOGETHER)

    def test_nothing_differs_sends_nothing(self):
        self.assertEqual(self.plan({'workgroup': 'WORKGROUP', 'enable_samba': True}), ({}, {}))

    def test_only_differing_keys_go_with_enable_samba(self):
        request, changes = self.plan({'workgroup': 'OFFICE', 'wins': ''})
        self.assertEqual(request, {'workgroup': 'OFFICE', 'enable_samba': True})
        self.assertEqual(changes, {'workgroup': ('WORKGROUP', 'OFFICE')})

    def test_keys_taken_only_together_go_along(self):
        cases = [
            ({'smb_min_protocol': 1}, {'smb_max_protocol': 3}),
            ({'smb_min_protocol': 1, 'smb_max_protocol': 2}, {'smb_max_protocol': 2}),
            ({'enable_symlink': False}, {'enable_widelink': False}),
            ({'enable_widelink': True}, {'enable_symlink': True}),
            ({'vetofile': '/*.tmp/', 'enable_vetofile': True}, {'enable_vetofile': True}),
        ]
        for desired, along in cases:
            with self.subTest(desired=desired):
                request, unused = self.plan(desired)
                for key, value in along.items():
                    self.assertEqual(request[key], value)
                self.assertIn('enable_samba', request)

    def test_a_wanted_service_state_is_sent_as_wanted(self):
        request, changes = self.plan({'enable_samba': False})
        self.assertEqual(request, {'enable_samba': False})
        self.assertEqual(changes, {'enable_samba': (True, False)})


class ShownTest(unittest.TestCase):
    def test_preview_files_become_prepared_diffs(self):
        preview = {'files': [{'path': '/etc/samba/smb.conf', 'diff': '--- a\n+++ b\n'},
                             {'path': '/etc/shadow'}]}
        diffs = zevo_api.preview_diffs(preview)
        self.assertEqual(diffs[0], {'prepared': '--- a\n+++ b\n'})
        self.assertIn('/etc/shadow changes', diffs[1]['prepared'])

    def test_settings_diff_lists_changed_keys(self):
        diff = zevo_api.settings_diff({'workgroup': ('WORKGROUP', 'OFFICE')})
        self.assertEqual(diff['before'], 'workgroup: "WORKGROUP"\n')
        self.assertEqual(diff['after'], 'workgroup: "OFFICE"\n')

    def test_disconnect_warning_counts_clients_when_known(self):
        self.assertIsNone(zevo_api.disconnect_warning({'clients': 'kept'}))
        self.assertIn('disconnected', zevo_api.disconnect_warning({'clients': 'disconnected'}))
        status = {'clients': {'sessions': [{}, {}]}}
        self.assertIn('2 connected now',
                      zevo_api.disconnect_warning({'clients': 'disconnected'}, status))

    def test_log_lines_in_any_of_the_servers_shapes(self):
        self.assertEqual(zevo_api.log_texts([{'line': 'a'}, 'b', {'id': 3}]), ['a', 'b'])
        self.assertEqual(zevo_api.log_texts({'lines': [{'line': 'c'}]}), ['c'])
        self.assertEqual(zevo_api.log_texts(None), [])

    def test_module_error_carries_code_and_reasons(self):
        error = zevo_api.module_error('set', 2001, ['Workgroup is empty'])
        self.assertEqual(error.code, 2001)
        self.assertIn('invalid input', str(error))
        self.assertIn('Workgroup is empty', str(error))


if __name__ == '__main__':
    unittest.main()
