"""Unit tests of smb_share's plan: what is sent for each state of the share."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import unittest

from ansible_collections.zevo.appliance.plugins.modules import smb_share

LISTED = {'name': 'Team', 'path': '/srv/team', 'comment': '', 'read_only': True,
          'guest_ok': False, 'browseable': True, 'valid_users': ['bob', '@staff'],
          'write_list': [], 'recycle_bin': False, 'audit': False, 'other': {'create mask': '0660'}}


def params(**given):
    values = dict((field, None) for field in smb_share.FIELDS)
    values.update(name='team', state='present')
    values.update(given)
    return values


class PlanTest(unittest.TestCase):
    def test_each_state_of_the_share_sends_what_differs_and_nothing_else(self):
        cases = [
            # (task, listed share, method, request)
            (params(path='/srv/team'), None, 'set', {'name': 'team', 'path': '/srv/team'}),
            # Names compare without case; the listed spelling is sent.
            (params(read_only=False, comment=''), LISTED, 'set', {'name': 'Team', 'read_only': False}),
            # The order of names does not count.
            (params(valid_users=['@staff', 'bob'], path='/srv/team'), LISTED, None, None),
            (params(valid_users=['bob']), LISTED, 'set', {'name': 'Team', 'valid_users': ['bob']}),
            (params(state='absent'), LISTED, 'remove', {'name': 'Team'}),
            (params(state='absent'), None, None, None),
        ]
        for task, share, method, request in cases:
            got_method, got_request, changes = smb_share.plan(task, share)
            self.assertEqual((got_method, got_request), (method, request), (task, share))
            self.assertEqual(bool(changes), method is not None, changes)

    def test_a_previewed_remove_warns_with_the_connections_it_closes(self):
        preview = {'clients': 'disconnected', 'services': [
            {'action': 'reload', 'service': 'samba'},
            {'action': 'close-share', 'service': 'samba', 'share': 'Team'}]}
        status = {'clients': {'known': True, 'shares': [
            {'share': 'team'}, {'share': 'docs'}, {'share': 'TEAM'}]}}
        self.assertEqual(smb_share.close_warning(preview, status),
                         'applying this change closes the connections to share Team (2 connected now)')
        self.assertEqual(smb_share.close_warning(preview, {'clients': {'known': False}}),
                         'applying this change closes the connections to share Team')
        self.assertIsNone(smb_share.close_warning({'services': [{'action': 'reload'}]}, status))

    def test_find_share_compares_names_without_case(self):
        self.assertIs(smb_share.find_share([{'name': 'docs'}, LISTED], 'TEAM'), LISTED)
        self.assertIsNone(smb_share.find_share([{'name': 'docs'}], 'team'))


if __name__ == '__main__':
    unittest.main()
