"""Unit tests of the collection's client: what is checked, planned and shown."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import unittest

from ansible_collections.zevo.appliance.plugins.module_utils import zevo_api

CURRENT = {
    'enable_samba': True, 'workgroup': 'WORKGROUP', 'wins': '', 'smb_min_protocol': 0,
    'smb_max_protocol': 3, 'enable_symlink': True, 'enable_widelink': False,
    'enable_vetofile': False, 'vetofile': '', 'offline_files_support': False,
    'smb_encrypt_transport': 1,
}


# A few keys in the shape of the server's description (GET /api/describe/...).
DESCRIPTION = {
    'keys': [
        {'name': 'enable_samba', 'type': 'boolean', 'required': True},
        {'name': 'workgroup', 'type': 'string', 'max_bytes': 15, 'one_line': True,
         'not_blank': True, 'no_outer_blanks': True},
        {'name': 'wins', 'type': 'string', 'one_line': True},
        {'name': 'smb_min_protocol', 'type': 'integer', 'values': [0, 1, 2, 3],
         'value_labels': ['SMB1', 'SMB2', 'SMB2 & Large MTU', 'SMB3']},
        {'name': 'smb_max_protocol', 'type': 'integer', 'values': [0, 1, 2, 3],
         'value_labels': ['SMB1', 'SMB2', 'SMB2 & Large MTU', 'SMB3']},
        {'name': 'enable_symlink', 'type': 'boolean'},
        {'name': 'enable_widelink', 'type': 'boolean'},
        {'name': 'enable_vetofile', 'type': 'boolean'},
        {'name': 'vetofile', 'type': 'string', 'one_line': True},
        {'name': 'offline_files_support', 'type': 'boolean', 'read_only': True},
        {'name': 'smb_encrypt_transport', 'type': 'integer', 'values': [0, 1, 2],
         'value_labels': ['Off', 'On request of the client', 'Required'],
         'kept_while': {'key': 'smb_max_protocol', 'values': [3], 'otherwise': 1}},
    ],
    'together': [
        {'key': 'smb_min_protocol', 'with': 'smb_max_protocol', 'alone': 'refused'},
        {'key': 'enable_symlink', 'with': 'enable_widelink', 'alone': 'switches_partner_off'},
        {'key': 'enable_widelink', 'with': 'enable_symlink', 'alone': 'ignored'},
        {'key': 'vetofile', 'with': 'enable_vetofile', 'alone': 'applied_while_partner_on'},
    ],
    'ranges': [{'low': 'smb_min_protocol', 'high': 'smb_max_protocol', 'refused_with': 2001}],
}
RULES = zevo_api.keys_of_description(DESCRIPTION)


class CheckSettingsTest(unittest.TestCase):
    def test_refusals_name_each_key(self):
        cases = [
            ({'workgroup': 'OFFICE', 'enable_samba': True}, []),
            ({'no_such_key': 1}, ['unknown key no_such_key']),
            ({'enable_samba': 'yes'}, ['enable_samba must be a boolean']),
            ({'smb_min_protocol': True}, ['smb_min_protocol must be an integer']),
            ({'smb_max_protocol': 4}, ['smb_max_protocol must be one of 0 (SMB1), 1 (SMB2)']),
            ({'smb_max_protocol': 'SMB4'}, ['smb_max_protocol must be one of 0 (SMB1)']),
            ({'smb_max_protocol': 2.5}, ['smb_max_protocol must be an integer']),
            ({'workgroup': 7}, ['workgroup must be a string']),
            ({'workgroup': 'A\\'}, ['workgroup must be one line']),
            ({'offline_files_support': False}, ['unknown key offline_files_support']),
        ]
        for settings, expected in cases:
            with self.subTest(settings=settings):
                problems = zevo_api.check_settings(zevo_api.named_values(settings, RULES.keys),
                                                   RULES.keys)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), problem)

    def test_string_rules_of_the_description(self):
        keys = RULES.keys
        self.assertEqual(sorted(keys), sorted(entry['name'] for entry in DESCRIPTION['keys']
                                              if not entry.get('read_only')))
        self.assertEqual(zevo_api.check_settings({'workgroup': 'A' * 16}, keys),
                         ['workgroup is longer than 15 bytes'])
        self.assertEqual(len(zevo_api.check_settings({'workgroup': 'A\nB'}, keys)), 1)
        # The appliance's blanks: space, tab, vertical tab, form feed.
        for blanks in (' \t', '\v\f', ' \f'):
            self.assertEqual(zevo_api.check_settings({'workgroup': blanks}, keys),
                             ['workgroup must not be empty or blank'])
        self.assertEqual(zevo_api.check_settings({'workgroup': ' WG'}, keys),
                         ['workgroup must not begin or end with a blank'])

    def test_what_the_appliance_cannot_do_fails_on_and_numbers_are_switches(self):
        keys = zevo_api.keys_of_description({'keys': [
            {'name': 'zevo_wildcard_search', 'type': 'boolean', 'numbers_taken': True,
             'available': False, 'why': 'This Samba has no fast wildcard search.'},
            {'name': 'enable_smb2_leases', 'type': 'boolean', 'numbers_taken': True},
            {'name': 'enable_mask', 'type': 'boolean'}]}).keys
        self.assertEqual(zevo_api.check_settings({'zevo_wildcard_search': True}, keys),
                         ['zevo_wildcard_search cannot be turned on: '
                          'This Samba has no fast wildcard search.'])
        self.assertEqual(len(zevo_api.check_settings({'zevo_wildcard_search': 1}, keys)), 1)
        self.assertEqual(zevo_api.check_settings({'zevo_wildcard_search': False}, keys), [])
        self.assertEqual(zevo_api.check_settings({'enable_smb2_leases': 1}, keys), [])
        self.assertEqual(len(zevo_api.check_settings({'enable_mask': 1}, keys)), 1)

    def test_protocols_by_name_or_number(self):
        cases = [('SMB2', 1), ('smb2 &  large mtu', 2), ('3', 3), (0, 0), ('SMB4', 'SMB4'),
                 (True, True)]
        for given, taken in cases:
            with self.subTest(given=given):
                named = zevo_api.named_values({'smb_max_protocol': given}, RULES.keys)
                self.assertEqual(named['smb_max_protocol'], taken)
                self.assertIs(type(named['smb_max_protocol']), type(taken))
        self.assertEqual(zevo_api.named_values({'workgroup': 'SMB2'}, RULES.keys),
                         {'workgroup': 'SMB2'})

    def test_ranges_as_the_set_leaves_them(self):
        current = dict(CURRENT, smb_min_protocol=2, smb_max_protocol=3)
        cases = [
            ({'smb_max_protocol': 1}, 1),       # below the stored lowest
            ({'smb_min_protocol': 3}, 0),
            ({'smb_min_protocol': 3, 'smb_max_protocol': 2}, 1),
            ({'workgroup': 'X'}, 0),            # a set that leaves both alone
        ]
        for request, count in cases:
            with self.subTest(request=request):
                self.assertEqual(len(zevo_api.check_ranges(current, request, RULES.ranges)), count)

    def test_a_server_without_a_description_is_named(self):
        for description in (None, {}, {'keys': 'x'}):
            with self.assertRaises(zevo_api.ApiError):
                zevo_api.keys_of_description(description)


class PlanSetTest(unittest.TestCase):
    def plan(self, desired):
        return zevo_api.plan_set(CURRENT, desired, RULES.together)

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


class ListedClient(zevo_api.ZevoClient):
    """A client whose server answers GET /api/list with `rows`."""

    def __init__(self, rows):
        super(ListedClient, self).__init__('https://appliance.example:8443')
        self.rows = rows
        self.asked = 0

    def _send(self, method, path, body=None):
        assert (method, path) == ('GET', '/api/list'), (method, path)
        self.asked += 1
        return 200, {'success': True, 'data': self.rows}, {}


class SettingsVersionTest(unittest.TestCase):
    def row(self, version, method, current=None, api=zevo_api.SMB_API):
        row = {'api': api, 'version': version, 'method': method}
        if current is not None:
            row['current'] = current
        return row

    def test_the_current_version_as_the_server_marks_it(self):
        cases = [
            ('marked', [self.row(1, 'get', False), self.row(2, 'get', True),
                        self.row(3, 'set', False)], 2),
            ('an older server: the highest with a get',
             [self.row(1, 'get'), self.row(3, 'get'), self.row(4, 'set')], 3),
            ('another API is not looked at',
             [self.row(9, 'get', True, api='ZEVO.Other'), self.row(1, 'get', True)], 1),
        ]
        for name, rows, version in cases:
            with self.subTest(name):
                client = ListedClient(rows)
                self.assertEqual(client.settings_version(), version)
                self.assertEqual(client.settings_version(), version)
                self.assertEqual(client.asked, 1)  # asked once

    def test_a_server_without_the_api_is_named(self):
        client = ListedClient([self.row(1, 'get', True, api='ZEVO.Other')])
        with self.assertRaises(zevo_api.ApiError) as raised:
            client.settings_version()
        self.assertIn(zevo_api.SMB_API, str(raised.exception))


if __name__ == '__main__':
    unittest.main()
