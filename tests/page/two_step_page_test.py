"""The two-step sign-in and the list of tokens in Debian's Chromium, against
`zevo-api serve` with Debian's pam_oath in the tree's PAM stack. Run by
CTest:

    /usr/bin/python3 two_step_page_test.py
"""

import os
import subprocess
import sys
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from admin_page import browser_missing
from appliance_server import ADMIN_PASSWORD, ADMIN_USER
from page_test import ARTIFACTS, SKIPPED, PageCase

SECRET = '3132333435363738393031323334353637383930'


def current_code(ahead=0):
    """The code of now, or of `ahead` seconds later (pam_oath takes one step
    either side, and each code once)."""
    moment = time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime(time.time() + ahead))
    return subprocess.run(['oathtool', '--totp', '--now', moment, SECRET], capture_output=True,
                          text=True, check=True).stdout.strip()


class TwoStepSignInTest(PageCase):
    @classmethod
    def prepare_tree(cls, server):
        pam = server.read('/etc/pam.d/zevo-admin')
        server.write('/etc/pam.d/zevo-admin',
                     pam.replace('#auth      required  pam_oath.so', 'auth      required  pam_oath.so'))
        os.makedirs(server.path('/etc/zevo'), exist_ok=True)
        server.write('/etc/zevo/totp', f'HOTP/T30\t{ADMIN_USER}\t-\t{SECRET}\n')
        os.chmod(server.path('/etc/zevo/totp'), 0o600)
        made = subprocess.run([server.api, '--root', server.tree, 'token', 'create', ADMIN_USER,
                               'backup-job'], capture_output=True, text=True, check=True)
        cls.token = made.stdout.strip()

    def active(self):
        return self.page.driver.switch_to.active_element

    def test_the_code_is_a_field_of_its_own_and_the_keyboard_is_enough(self):
        page = self.signed_out()
        page.visible('login-user')
        page.by_id('login-user').click()
        self.active().send_keys(ADMIN_USER, Keys.TAB, ADMIN_PASSWORD, Keys.ENTER)
        step = page.visible('login-step')
        page.until(lambda: self.active().get_attribute('autocomplete') == 'one-time-code',
                   'the focus is not on the code field')
        self.assertEqual(self.active().get_attribute('type'), 'password')
        label = step.find_element(By.TAG_NAME, 'label').text
        self.assertIn('One-time password', label)
        self.assertFalse(page.by_id('login-user').is_displayed())
        self.assertEqual(page.by_id('login-submit').text, 'Continue')
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'two-step-sign-in.png'), whole_page=False)
        # A wrong code: back to the first step, nothing said of which was wrong.
        self.active().send_keys('000000', Keys.ENTER)
        message = page.login_message()
        self.assertIn('the user name, the password or a code was wrong', message)
        page.until(lambda: page.by_id('login-password').is_displayed(), 'not back at the start')

        # Start over, from the keyboard too.
        page.by_id('login-password').send_keys(ADMIN_PASSWORD, Keys.ENTER)
        page.visible('login-step')
        page.until(lambda: self.active().get_attribute('autocomplete') == 'one-time-code',
                   'the focus is not on the code field')
        self.active().send_keys(Keys.TAB, Keys.TAB, Keys.ENTER)  # past Continue to Start over
        page.until(lambda: self.active().get_attribute('id') == 'login-password',
                   'Start over did not go back to the password')

        self.active().send_keys(ADMIN_PASSWORD, Keys.ENTER)
        page.until(lambda: self.active().get_attribute('autocomplete') == 'one-time-code',
                   'the focus is not on the code field')
        self.active().send_keys(current_code(), Keys.ENTER)
        page.visible('settings-form')
        self.assertEqual(page.by_id('user-name').text, ADMIN_USER)
        self.assertNoScriptErrors()

    def test_tokens_are_listed_and_revoked(self):
        page = self.signed_out()
        page.sign_in(ADMIN_USER, ADMIN_PASSWORD)
        page.until(lambda: self.active().get_attribute('autocomplete') == 'one-time-code',
                   'the focus is not on the code field')
        # The next step's code: the other test may have used the current one.
        self.active().send_keys(current_code(30), Keys.ENTER)
        page.visible('settings-form')
        table = page.visible('tokens-table')
        page.until(lambda: 'backup-job' in table.text, 'the token is not listed')
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'tokens.png'))
        table.find_element(By.CSS_SELECTOR, 'button').click()
        page.wait_dialog('Revoke the token backup-job?')
        page.confirm()
        page.until(lambda: 'was revoked' in page.by_id('tokens-status').text, 'no revocation said')
        self.assertFalse(page.by_id('tokens-table').is_displayed())
        self.assertNoScriptErrors()


def main():
    missing = browser_missing()
    if missing:
        print(f'skipped: {missing}')
        return SKIPPED
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(TwoStepSignInTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
