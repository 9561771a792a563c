"""Unit tests of smb_settings' work: what is sent, and what a refusal reports."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import unittest

from ansible_collections.zevo.appliance.plugins.module_utils import zevo_api
from ansible_collections.zevo.appliance.plugins.modules import smb_settings
from ansible_collections.zevo.appliance.tests.unit.plugins.module_utils.test_zevo_api import (
    CURRENT, DESCRIPTION)


class FakeModule:
    def __init__(self, settings, check_mode=False):
        self.params = {'settings': settings}
        self.check_mode = check_mode
        self._diff = False

    def warn(self, unused):
        pass


class FakeClient:
    """Answers like a server; `refuse` is the module's code for a set."""

    def __init__(self, refuse=None):
        self.refuse = refuse
        self.sent = []

    def describe(self):
        return zevo_api.keys_of_description(DESCRIPTION)

    def module_call(self, method, params=None):
        self.sent.append((method, params))
        if method == 'get':
            return dict(CURRENT)
        if self.refuse:
            raise zevo_api.ApiError('refused', code=self.refuse)
        return None


def run(settings, client):
    result = {'changed': False}
    try:
        smb_settings.keep_settings(FakeModule(settings))(client, result)
    except zevo_api.ApiError as error:
        return result, error
    return result, None


class KeepSettingsTest(unittest.TestCase):
    def test_a_protocol_by_name_is_sent_as_its_number(self):
        client = FakeClient()
        result, error = run({'smb_max_protocol': 'SMB2', 'smb_min_protocol': 'smb2'}, client)
        self.assertIsNone(error)
        self.assertTrue(result['changed'])
        self.assertEqual(client.sent[-1], ('set', {'smb_max_protocol': 1, 'smb_min_protocol': 1,
                                                   'enable_samba': True}))

    def test_what_the_description_refuses_is_never_sent(self):
        for settings in ({'smb_min_protocol': 3, 'smb_max_protocol': 'SMB2'},
                         {'smb_max_protocol': 'SMB9'}, {'workgroup': ''}):
            with self.subTest(settings=settings):
                client = FakeClient()
                result, error = run(settings, client)
                self.assertIn('refused before anything was sent', str(error))
                self.assertFalse(result['changed'])
                self.assertNotIn('set', [method for method, unused in client.sent])

    def test_a_key_changed_while_the_key_it_needs_is_off_fails_before_sending(self):
        vetofile = ('vetofile is taken only while enable_vetofile is true (it is false): '
                    'set enable_vetofile: true in the same task')
        cases = [
            ({'vetofile': '/*.tmp/'}, vetofile),
            ({'vetofile': '/*.tmp/', 'enable_vetofile': False}, vetofile),
            ({'enable_widelink': True, 'enable_symlink': False},
             'enable_widelink is taken only while enable_symlink is true (it is false): '
             'set enable_symlink: true in the same task'),
            ({'smb_encrypt_transport': 'Required', 'smb_max_protocol': 'SMB2'},
             'smb_encrypt_transport Required is kept only while smb_max_protocol is 3 (SMB3) '
             '(it is SMB2): set smb_max_protocol in the same task'),
        ]
        for settings, problem in cases:
            with self.subTest(settings=settings):
                client = FakeClient()
                result, error = run(settings, client)
                self.assertIn('refused before anything was sent', str(error))
                self.assertEqual(result['problems'], [problem])
                self.assertNotIn('set', [method for method, unused in client.sent])
        # With the key it needs on, or already on, the change is sent.
        for settings in ({'vetofile': '/*.tmp/', 'enable_vetofile': True},
                         {'enable_widelink': True}, {'smb_encrypt_transport': 2}):
            with self.subTest(settings=settings):
                client = FakeClient()
                self.assertIsNone(run(settings, client)[1])
                self.assertEqual(client.sent[-1][0], 'set')

    def test_messages_echo_the_protocol_names_given(self):
        unused, error = run({'smb_min_protocol': 'SMB3', 'smb_max_protocol': 'smb2'}, FakeClient())
        self.assertIn('smb_min_protocol (SMB3) must not be above smb_max_protocol (smb2)',
                      str(error))

    def test_changed_follows_what_the_appliance_did(self):
        for code, changed in ((2001, False), (2002, True)):
            with self.subTest(code=code):
                result, error = run({'workgroup': 'OFFICE'}, FakeClient(refuse=code))
                self.assertEqual(error.code, code)
                self.assertIs(result['changed'], changed)


if __name__ == '__main__':
    unittest.main()
