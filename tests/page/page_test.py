"""The administration page in Debian's Chromium against `zevo-api serve` on a
fresh copy of the sample tree. Run by CTest, one class a test:

    /usr/bin/python3 page_test.py CLASS_NAME
"""

import concurrent.futures
import hashlib
import json
import os
import socket
import sys
import time
import unittest
import urllib.error
import urllib.request

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from admin_page import AdminPage, browser_missing
from appliance_server import ADMIN_PASSWORD, ADMIN_USER, ApplianceServer

HERE = os.path.dirname(os.path.abspath(__file__))
# axe-core from the npm registry (package.json and package-lock.json beside
# this file; scripts/install-deps runs `npm ci` here), checked before it runs.
AXE_SCRIPT = os.path.join(HERE, 'node_modules', 'axe-core', 'axe.min.js')
AXE_SHA256 = '29348999450cdf2849a8e70b7912fc2da85a849da39c0d0d5394f51d4a9ed95c'
AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa']

# CTest's code for a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77
ARTIFACTS = os.environ.get('ZEVO_PAGE_ARTIFACTS', '')


class PageCase(unittest.TestCase):
    """One server on its own tree and one browser for the whole class."""

    @classmethod
    def prepare_tree(cls, server):
        """Changes the tree's files before the server starts."""

    @classmethod
    def setUpClass(cls):
        cls.server = ApplianceServer()
        cls.server.before_start = cls.prepare_tree
        cls.server.__enter__()
        try:
            cls.page = AdminPage()
        except BaseException:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.page.close()
        finally:
            # A server that does not stop cleanly (or a sanitizer's report at
            # its exit) fails the class.
            code = cls.server.stop()
        if code != 0:
            raise AssertionError(f'zevo-api serve exited with {code}')

    def signed_in(self):
        self.page.open(self.server.url)
        if not self.page.by_id('settings-view').is_displayed():
            self.page.sign_in_to_settings(ADMIN_USER, ADMIN_PASSWORD)
        return self.page

    def signed_out(self):
        self.page.open(self.server.url)
        self.page.driver.delete_all_cookies()
        self.page.open(self.server.url)
        return self.page

    def requests_sent(self, path_part):
        """Requests of the page whose URL holds path_part, since it loaded."""
        urls = self.page.driver.execute_script(
            "return performance.getEntriesByType('resource').map((entry) => entry.name)")
        return [url for url in urls if path_part in url]

    def assertNoScriptErrors(self):
        self.assertEqual(self.page.script_errors(), [])


def record_request_bodies(page):
    """Keeps the URL and body of every request the page sends from now on."""
    page.driver.execute_script(
        "window.requestBodies = [];"
        "const send = window.fetch;"
        "window.fetch = (url, options) => {"
        "  window.requestBodies.push([String(url), options && options.body]);"
        "  return send(url, options);"
        "};")


def fake_replies(page, replies):
    """From now on the page's requests whose URL holds one of `replies`'
    keys get that reply ({'body': JSON, 'call': X-Call-Id}) instead of the
    server's: what a server whose disk is full, say, would answer."""
    page.driver.execute_script(
        "const replies = arguments[0];"
        "const send = window.fetch;"
        "window.fetch = (url, options) => {"
        "  const key = Object.keys(replies).find((part) => String(url).includes(part));"
        "  if (!key) return send(url, options);"
        "  const headers = {'Content-Type': 'application/json', 'X-Call-Id': replies[key].call || ''};"
        "  return Promise.resolve(new Response(JSON.stringify(replies[key].body), {status: 200, headers}));"
        "};", replies)


def viewport(page, width, height):
    """The page's own area at width x height CSS pixels, as a phone or a
    desktop window of that size shows it."""
    page.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})


def whole_viewport(page):
    page.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})


def color_scheme(page, scheme):
    page.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {
        'media': '', 'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})


# Every <time> on the page written as the page's one format writes its
# datetime; the texts that differ from it.
TIMES_IN_ANOTHER_FORMAT = (
    "const format = new Intl.DateTimeFormat(undefined, {dateStyle: 'medium', timeStyle: 'medium'});"
    "return [...document.querySelectorAll('time')].filter((t) => t.getClientRects().length > 0)"
    "  .filter((t) => t.textContent !== format.format(new Date(t.dateTime)))"
    "  .map((t) => t.dateTime + ' as ' + t.textContent);")


class SignInTest(PageCase):
    @classmethod
    def prepare_tree(cls, server):
        # "guest" is an ordinary local account, not in "administrators".
        server.set_password_of_non_administrator('guest', 'guest-' + ADMIN_PASSWORD)

    def test_refusals_say_why(self):
        page = self.signed_out()
        cases = [
            ('admin', 'not the password', 'The user name or the password is wrong.'),
            ('no-such-user', 'anything', 'The user name or the password is wrong.'),
            # The right password of an account that may not administer is
            # answered as a wrong one: the reply never confirms a password.
            ('guest', 'guest-' + ADMIN_PASSWORD, 'The user name or the password is wrong.'),
        ]
        for user, password, message in cases:
            with self.subTest(user=user):
                page.sign_in(user, password)
                self.assertIn(message, page.login_message())
                self.assertEqual(page.by_id('login-password').get_attribute('value'), '')
                self.assertFalse(page.by_id('settings-view').is_displayed())

    def test_too_many_attempts_says_when_to_try_again(self):
        name = 'throttled-user'
        # Five failures, straight to the server, then the page's attempt. One
        # after another: the server checks at most two logins of one address
        # at once and defers the others without counting them.
        for _ in range(5):
            self.assertEqual(self.failed_login(name), 401)
        self.signed_out().sign_in(name, 'wrong')
        message = self.page.login_message()
        self.assertRegex(message, r'Too many failed attempts.*Try again in \d+ seconds\.')

    def failed_login(self, user):
        request = urllib.request.Request(
            self.server.url + '/api/login', method='POST',
            data=json.dumps({'user': user, 'password': 'wrong'}).encode(),
            headers={'Content-Type': 'application/json'})
        try:
            urllib.request.urlopen(request, timeout=30)
        except urllib.error.HTTPError as refused:
            return refused.code
        return 200

    def test_host_name_in_the_title_and_on_the_login(self):
        page = self.signed_out()
        host = socket.gethostname()
        page.until(lambda: page.by_id('login-title').text == f'Sign in to {host}',
                   'the login does not name the host')
        self.assertTrue(page.driver.title.startswith(f'{host} – '), page.driver.title)
        self.assertEqual(page.by_id('host-name').text, host)
        page.sign_in_to_settings(ADMIN_USER, ADMIN_PASSWORD)
        self.assertTrue(page.driver.title.startswith(f'{host} – '), page.driver.title)
        self.assertTrue(page.by_id('host-name').is_displayed())

    def test_session_survives_a_reload_and_logout_ends_it(self):
        page = self.signed_in()
        self.assertEqual(page.by_id('user-name').text, ADMIN_USER)
        page.driver.refresh()
        page.visible('settings-form')
        page.by_id('logout').click()
        page.visible('login-form')
        self.assertIn('You have logged out.', page.login_message())
        page.driver.refresh()
        page.visible('login-form')
        self.assertFalse(page.by_id('settings-view').is_displayed())
        self.assertFalse(page.by_id('logout').is_displayed())

    def test_expired_session_keeps_what_was_typed(self):
        page = self.signed_in()
        # Resumed after a reload: nobody typed the name on this page.
        page.driver.refresh()
        page.visible('settings-form')
        page.until(lambda: page.field('workgroup').get_attribute('value') != '', 'no settings')
        page.set_text('workgroup', 'TYPEDGROUP')
        page.toggle('enable_msdfs')
        # The server forgets the session as it does when it expires.
        page.driver.delete_cookie('zevo_session')
        page.press_save()
        page.visible('login-form')
        self.assertIn('session has expired', page.login_message())
        # The same user's name is there; the password is asked for.
        self.assertEqual(page.by_id('login-user').get_attribute('value'), ADMIN_USER)
        self.assertEqual(page.driver.switch_to.active_element, page.by_id('login-password'))
        page.field_text('login-password', ADMIN_PASSWORD + Keys.ENTER)
        page.visible('settings-form')
        # The focus on the settings' heading, not lost on the body.
        page.until(lambda: page.driver.switch_to.active_element == page.by_id('settings-title'),
                   'the focus is not on the settings after the sign-in')
        self.assertEqual(page.field('workgroup').get_attribute('value'), 'TYPEDGROUP')
        self.assertTrue(page.switch_on('enable_msdfs'))
        self.assertTrue(page.save_enabled())
        self.assertIn('workgroup = WORKGROUP', self.server.read('/etc/samba/smb.conf'))
        self.assertNoScriptErrors()


class SettingsTest(PageCase):
    @classmethod
    def prepare_tree(cls, server):
        smb_conf = server.read('/etc/samba/smb.conf')
        server.write('/etc/samba/smb.conf', smb_conf
                     .replace('workgroup = WORKGROUP', 'workgroup = SAMPLEGROUP')
                     .replace('min protocol = NT1', 'min protocol = SMB2'))
        server.write('/etc/samba/smbinfo.conf',
                     '[global]\n    vfs objects=dirsort\n    smb2 leases=yes\n'
                     '    veto files=/*.tmp/\n    smb encrypt=force\n')

    def test_shows_the_trees_values(self):
        page = self.signed_in()
        expected = [
            ('workgroup', 'value', 'SAMPLEGROUP'),
            ('wins', 'value', ''),
            ('vetofile', 'value', '/*.tmp/'),
            ('smb_min_protocol', 'value', '1'),
            ('smb_max_protocol', 'value', '3'),
            ('smb_encrypt_transport', 'value', '2'),
        ]
        for key, attribute, value in expected:
            with self.subTest(key=key):
                self.assertEqual(page.field(key).get_attribute(attribute), value)
        switches = {'enable_samba': True, 'enable_dirsort': True, 'enable_smb2_leases': True,
                    'enable_symlink': True, 'enable_vetofile': True, 'enable_op_lock': True,
                    'enable_local_master_browser': True}
        for key, on in switches.items():
            with self.subTest(key=key):
                self.assertEqual(page.switch_on(key), on)
        self.assertFalse(page.save_enabled())
        self.assertNoScriptErrors()
        # Everything from our server; nothing kept in the browser but the cookie.
        foreign = [url for url in self.requests_sent('') if not url.startswith(self.server.url + '/')]
        self.assertEqual(foreign, [])
        self.assertEqual(page.driver.execute_script(
            'return localStorage.length + sessionStorage.length'), 0)
        self.assertEqual([cookie['name'] for cookie in page.driver.get_cookies()], ['zevo_session'])
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'settings-page.png'))

    def test_what_this_samba_cannot_do_is_greyed_with_its_reason(self):
        page = self.signed_in()
        for key in ('zevo_wildcard_search', 'disable_shadow_copy'):
            with self.subTest(key=key):
                self.assertFalse(page.field(key).is_enabled())
                note = page.driver.find_element('id', f'field-{key}-note')
                self.assertTrue(note.is_displayed())
                self.assertIn('This Samba has no', note.text)
        self.assertTrue(page.field('enable_zevo_catia').is_enabled())
        self.assertNoScriptErrors()
        if ARTIFACTS:
            row = page.driver.find_element('css selector', '.field[data-key="zevo_wildcard_search"]')
            page.driver.execute_script('arguments[0].scrollIntoView({block: "center"})', row)
            page.screenshot(os.path.join(ARTIFACTS, 'settings-not-available.png'), whole_page=False)

    def test_narrow_screen_needs_no_sideways_scrolling(self):
        page = self.signed_in()
        page.driver.set_window_size(390, 900)
        try:
            overflow = page.driver.execute_script(
                'return document.documentElement.scrollWidth - window.innerWidth')
            self.assertLessEqual(overflow, 0)
            if ARTIFACTS:
                page.screenshot(os.path.join(ARTIFACTS, 'settings-page-narrow.png'), whole_page=False)
        finally:
            page.driver.set_window_size(1280, 1000)

    def test_minimum_never_above_maximum(self):
        page = self.signed_in()
        page.select('smb_max_protocol').select_by_visible_text('SMB2')
        minimum = page.select('smb_min_protocol')
        offered = {option.text: option.is_enabled() for option in minimum.options}
        self.assertEqual(offered, {'SMB1': True, 'SMB2': True,
                                   'SMB2 & Large MTU': False, 'SMB3': False})
        with self.assertRaises(NotImplementedError):  # Selenium refuses a disabled option
            minimum.select_by_visible_text('SMB3')
        self.assertEqual(minimum.first_selected_option.text, 'SMB2')
        # Encryption needs SMB3 as the highest version.
        self.assertFalse(page.field('smb_encrypt_transport').is_enabled())
        self.assertTrue(page.by_id('field-smb_encrypt_transport-note').is_displayed())
        # The other way: a raised minimum bars the lower maximums.
        page.select('smb_max_protocol').select_by_visible_text('SMB3')
        minimum.select_by_visible_text('SMB2 & Large MTU')
        offered = {o.text: o.is_enabled() for o in page.select('smb_max_protocol').options}
        self.assertEqual(offered, {'SMB1': False, 'SMB2': False,
                                   'SMB2 & Large MTU': True, 'SMB3': True})
        self.assertTrue(page.field('smb_encrypt_transport').is_enabled())
        page.by_id('undo').click()

    def test_tab_moves_a_visible_focus_through_the_fields(self):
        page = self.signed_in()
        page.field('workgroup').click()
        expected = ['field-wins', 'field-enable_local_master_browser', 'field-smb_min_protocol']
        for element_id in expected:
            ActionChains(page.driver).send_keys(Keys.TAB).perform()
            focused = page.driver.switch_to.active_element
            self.assertEqual(focused.get_attribute('id'), element_id)
            self.assertEqual(focused.value_of_css_property('outline-style'), 'solid')

    def test_save_only_when_something_changed(self):
        page = self.signed_in()
        self.assertFalse(page.save_enabled())
        page.toggle('enable_mask')
        self.assertTrue(page.save_enabled())
        self.assertIn('1 unsaved change', page.by_id('pending').text)
        page.toggle('enable_mask')
        self.assertFalse(page.save_enabled())

    def test_plain_refusals_at_their_field_and_nothing_sent(self):
        cases = [
            # As far as the description of the keys states the limits: the
            # patterns of blocked names have no length limit of their own.
            ('workgroup', '', 'The workgroup cannot be empty.'),
            ('workgroup', '  ', 'The workgroup cannot be empty.'),
            ('wins', 'w' * 1024, 'The text is too long: 1024 bytes, at most 1023.'),
            ('wins', '/\u00e9' * 342, 'The text is too long: 1026 bytes, at most 1023.'),
        ]
        for key, text, message in cases:
            with self.subTest(key=key, length=len(text)):
                page = self.signed_in()  # a fresh page: no request of the last case counts
                page.driver.execute_script(
                    "const input = document.getElementById(arguments[0]);"
                    "input.value = arguments[1];"
                    "input.dispatchEvent(new Event('input', {bubbles: true}));",
                    f'field-{key}', text)
                page.press_save()
                error = page.visible(f'field-{key}-error')
                self.assertEqual(error.text, message)
                self.assertEqual(page.field(key).get_attribute('aria-invalid'), 'true')
                self.assertEqual(page.driver.switch_to.active_element, page.field(key))
                self.assertFalse(page.by_id('confirm-dialog').is_displayed())
                self.assertEqual(self.requests_sent('/api/preview/'), [])
                self.assertEqual(self.requests_sent('/3/set'), [])


    def test_a_refusal_shows_above_the_save_bar_and_goes_with_an_edit(self):
        # The page's own check (an empty workgroup) and the appliance's
        # refusal (a workgroup ending in a backslash), wide and narrow, with
        # the form scrolled to its end: the field and its message end above
        # the sticky bar, and an edit takes both messages away.
        cases = [('', 'The workgroup cannot be empty.'), ('ENDS\\', 'Invalid type of input.')]
        try:
            for width, height in ((1280, 900), (390, 844)):
                for text, reason in cases:
                    with self.subTest(width=width, text=text):
                        page = self.signed_in()
                        viewport(page, width, height)
                        page.driver.execute_script(
                            "const input = document.getElementById('field-workgroup');"
                            "input.value = arguments[0];"
                            "input.dispatchEvent(new Event('input', {bubbles: true}));"
                            "window.scrollTo(0, document.body.scrollHeight);", text)
                        page.press_save()
                        page.wait_status('Not saved')
                        error = page.visible('field-workgroup-error')
                        self.assertIn(reason, error.text)
                        page.until(lambda: page.driver.switch_to.active_element == page.field('workgroup'),
                                   'the refused field has no focus')
                        place = page.driver.execute_script(
                            "const row = document.querySelector('.field[data-key=workgroup]').getBoundingClientRect();"
                            "const bar = document.querySelector('.save-bar').getBoundingClientRect();"
                            "return {top: row.top, bottom: row.bottom, bar: bar.top, barHeight: bar.height};")
                        self.assertGreaterEqual(place['top'], 0, place)
                        self.assertLessEqual(place['bottom'], place['bar'], place)
                        # The message and one line of buttons, on a phone too.
                        self.assertLess(place['barHeight'], 0.15 * height, place)
                        if ARTIFACTS:
                            page.screenshot(os.path.join(ARTIFACTS, f'refused-{width}.png'), whole_page=False)
                        page.field('workgroup').send_keys('X')
                        self.assertFalse(page.by_id('status').is_displayed())
                        self.assertFalse(error.is_displayed())
                        page.by_id('undo').click()
        finally:
            whole_viewport(self.page)


class SaveTest(PageCase):
    def preview_of(self, change, page=None):
        page = page or self.signed_in()
        change(page)
        page.press_save()
        body = page.wait_dialog('Save these changes?')
        return page, body

    def test_protocol_change_disconnects_clients(self):
        smb_conf = self.server.read('/etc/samba/smb.conf')
        page, body = self.preview_of(
            lambda page: page.select('smb_max_protocol').select_by_visible_text('SMB2'))
        impact = body.find_element('css selector', '.impact')
        self.assertEqual(impact.get_attribute('data-clients'), 'disconnected')
        self.assertIn('Connected clients will be disconnected', impact.text)
        self.assertIn('Restart: file service (smbd)', body.text)
        details = body.find_element('css selector', 'details')
        self.assertIsNone(details.get_attribute('open'))  # collapsed until asked for
        details.find_element('css selector', 'summary').click()
        self.assertIn('+   max protocol = SMB2', body.text)
        self.assertIn('-   max protocol = SMB3', body.text)
        page.cancel()
        self.assertEqual(page.wait_status('Nothing was saved'), 'Nothing was saved.')
        self.assertEqual(self.server.read('/etc/samba/smb.conf'), smb_conf)
        page.by_id('undo').click()

    def test_a_restart_with_nobody_connected_is_no_red_box(self):
        page = self.signed_in()
        nobody = {'known': True, 'session_count': 0, 'open_file_count': 0, 'sessions': [],
                  'shares': [], 'open_files': []}
        fake_replies(page, {'/api/status': {'body': {'success': True, 'data': {
            'services': [], 'clients': nobody, 'outside_change': None}}}})
        try:
            page, body = self.preview_of(
                lambda page: page.select('smb_max_protocol').select_by_visible_text('SMB2'), page)
            impact = body.find_element('css selector', '.impact')
            self.assertEqual(impact.text,
                             'The file service restarts. Nobody is connected now, so nobody is disconnected.')
            self.assertNotIn('impact-disconnect', impact.get_attribute('class'))
            page.cancel()
            page.by_id('undo').click()
        finally:
            page.driver.refresh()

    def test_dirsort_alone_keeps_clients(self):
        page, body = self.preview_of(lambda page: page.toggle('enable_dirsort'))
        impact = body.find_element('css selector', '.impact')
        self.assertEqual(impact.get_attribute('data-clients'), 'kept')
        self.assertIn('Connected clients stay connected.', impact.text)
        self.assertIn('Reload: file service (smbd)', body.text)
        body.find_element('css selector', 'summary').click()
        self.assertIn('-    vfs objects=dirsort', body.text)
        page.cancel()
        page.by_id('undo').click()

    def test_keys_the_api_takes_together_are_sent_together(self):
        # Each change alone on the page; the set must carry its partner too,
        # or the appliance refuses it (the lowest version) or drops it (links
        # that leave the share).
        cases = [
            ('lowest version', lambda page: page.select('smb_min_protocol')
             .select_by_visible_text('SMB2'), '+   min protocol = SMB2',
             {'smb_min_protocol': 1, 'smb_max_protocol': 3}),
            ('links leaving the share', lambda page: page.toggle('enable_widelink'),
             '+    wide links=yes', {'enable_widelink': True, 'enable_symlink': True}),
        ]
        for name, change, line, carried in cases:
            with self.subTest(name):
                page = self.signed_in()
                record_request_bodies(page)
                page, body = self.preview_of(change, page)
                body.find_element('css selector', 'summary').click()
                self.assertIn(line, body.text)
                page.cancel()
                sent = page.driver.execute_script('return window.requestBodies')
                self.assertEqual([json.loads(b) for url, b in sent if url.endswith('/3/set')],
                                 [{'enable_samba': True, **carried}])
                page.by_id('undo').click()

    def test_saved_values_on_the_page_and_in_the_files(self):
        # By keyboard alone: Space flips a switch, Enter in a field saves;
        # the confirmation of a change that restarts daemons starts on
        # Cancel, and Shift+Tab reaches its Save button.
        page = self.signed_in()
        record_request_bodies(page)
        page.toggle('enable_mask')
        page.set_text('workgroup', 'PAGEGROUP' + Keys.ENTER)
        body = page.wait_dialog('Save these changes?')
        self.assertIn('Workgroup: "WORKGROUP" → "PAGEGROUP"', body.text)
        self.assertIn('Fixed permissions for new items: on → off', body.text)
        self.assertEqual(page.driver.switch_to.active_element, page.by_id('dialog-cancel'))
        if ARTIFACTS:
            body.find_element('css selector', 'summary').send_keys(Keys.ENTER)
            page.screenshot(os.path.join(ARTIFACTS, 'save-confirmation.png'))
            page.by_id('dialog-cancel').send_keys('')  # the focus back on Cancel
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(page.driver.switch_to.active_element, page.by_id('dialog-confirm'))
        page.driver.switch_to.active_element.send_keys(Keys.ENTER)
        page.wait_status('Saved.')
        self.assertFalse(page.save_enabled())
        # The set carries enable_samba and the changed keys, nothing else,
        # exactly as previewed.
        sent = page.driver.execute_script('return window.requestBodies')
        expected = {'enable_samba': True, 'workgroup': 'PAGEGROUP', 'enable_mask': False}
        self.assertEqual([json.loads(body) for url, body in sent if url.endswith('/3/set')],
                         [expected, expected])
        self.assertIn('workgroup = PAGEGROUP', self.server.read('/etc/samba/smb.conf'))
        smbinfo = self.server.read('/etc/samba/smbinfo.conf')
        self.assertIn('create mask=0777', smbinfo)
        self.assertIn('directory mask=0777', smbinfo)
        # A new page load reads them back from the appliance.
        page.driver.refresh()
        page.visible('settings-form')
        page.until(lambda: page.field('workgroup').get_attribute('value') == 'PAGEGROUP',
                   'the saved workgroup is not shown after a reload')
        self.assertFalse(page.switch_on('enable_mask'))
        self.assertNoScriptErrors()

    def test_the_confirmation_starts_on_cancel_when_it_disrupts_and_gives_the_focus_back(self):
        # (what changes, where the save starts, the button focused first)
        def by_save(page):
            page.by_id('save').click()
            return 'save'

        def by_enter(page):
            page.field('wins').send_keys(Keys.ENTER)
            return 'field-wins'
        cases = [
            ('highest version: clients disconnected',
             lambda page: page.select('smb_max_protocol').select_by_visible_text('SMB2'),
             by_save, 'dialog-cancel'),
            ('workgroup: daemons restart', lambda page: page.set_text('workgroup', 'FOCUSGROUP'),
             by_enter, 'dialog-cancel'),
            ('sorted listings: a reload only', lambda page: page.toggle('enable_dirsort'),
             by_save, 'dialog-confirm'),
        ]
        for name, change, start, first in cases:
            with self.subTest(name):
                page = self.signed_in()
                change(page)
                opener = start(page)
                page.wait_dialog('Save these changes?')
                self.assertEqual(page.driver.switch_to.active_element.get_attribute('id'), first)
                # Escape answers no, and the focus goes back where the save started.
                ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
                page.until(lambda: not page.by_id('confirm-dialog').is_displayed(), 'Escape left the dialog open')
                page.until(lambda: page.driver.switch_to.active_element.get_attribute('id') == opener,
                           f'the focus did not go back to {opener}')
                self.assertEqual(page.status_text(), 'Nothing was saved.')
                page.by_id('undo').click()

    def test_patterns_are_editable_only_while_blocking_is_on(self):
        # The appliance keeps the patterns of blocked names only while
        # blocking is on: the page offers them only then.
        page = self.signed_in()
        self.assertFalse(page.switch_on('enable_vetofile'))
        self.assertFalse(page.field('vetofile').is_enabled())
        page.toggle('enable_vetofile')
        self.assertTrue(page.field('vetofile').is_enabled())
        page.by_id('undo').click()
        self.assertFalse(page.field('vetofile').is_enabled())

    def test_one_save_at_a_time(self):
        page = self.signed_in()
        record_request_bodies(page)
        page.toggle('enable_smb2_leases')  # a restart: it starts what does not run yet
        submit = "document.getElementById('settings-form').requestSubmit();"
        page.driver.execute_script(submit + submit)
        page.wait_dialog('Save these changes?')
        page.driver.execute_script(submit)  # while the confirmation is open
        self.assertFalse(page.save_enabled())
        page.confirm()
        page.wait_status('Saved.')
        sent = page.driver.execute_script('return window.requestBodies')
        self.assertEqual([url.split('/api/')[1].split('/')[0] for url, _ in sent
                          if url.endswith('/3/set')], ['preview', 'call'])

    def test_refused_value_named_at_its_field(self):
        # A workgroup ending in a backslash passes the page's own checks;
        # the appliance refuses it (2001) and the page finds which value.
        def change(page):
            page.set_text('workgroup', 'ENDS\\')
            page.toggle('enable_msdfs')
        page = self.signed_in()
        smb_conf = self.server.read('/etc/samba/smb.conf')
        change(page)
        page.press_save()
        self.assertEqual(page.wait_status('Not saved'),
                         'Not saved. The appliance refused the value of "Workgroup".')
        self.assertTrue(page.by_id('field-workgroup-error').is_displayed())
        self.assertFalse(page.by_id('field-enable_msdfs-error').is_displayed())
        self.assertEqual(self.server.read('/etc/samba/smb.conf'), smb_conf)
        page.by_id('undo').click()


class DomainMemberTest(PageCase):
    @classmethod
    def prepare_tree(cls, server):
        zevoinfo = server.read('/etc/zevoinfo.conf')
        server.write('/etc/zevoinfo.conf',
                     zevoinfo.replace('domain_joined="no"', 'domain_joined="yes"'))

    def test_workgroup_locked_after_the_refusal(self):
        page = self.signed_in()
        page.set_text('workgroup', 'OTHERGROUP')
        page.toggle('enable_smb2_leases')
        page.press_save()
        page.wait_status('Not saved: the appliance cannot change its workgroup')
        workgroup = page.field('workgroup')
        self.assertEqual(workgroup.get_attribute('value'), 'WORKGROUP')
        self.assertEqual(workgroup.get_attribute('readonly'), 'true')
        self.assertIn('joined a domain', page.by_id('field-workgroup-lock').text)
        # The other change stays and can still be saved.
        self.assertTrue(page.save_enabled())
        page.press_save()
        page.wait_dialog('Save these changes?')
        page.confirm()
        page.wait_status('Saved.')
        self.assertIn('smb2 leases=no', self.server.read('/etc/samba/smbinfo.conf'))
        self.assertIn('workgroup = WORKGROUP', self.server.read('/etc/samba/smb.conf'))


class NotAppliedTest(PageCase):
    def test_failure_says_so_and_shows_what_the_appliance_has(self):
        # Nothing runs yet on a fresh tree, so the reload this change needs
        # fails (2002) after the module has written smbinfo.conf: the switch
        # (on in the sample) was saved off, and the page says both.
        page = self.signed_in()
        page.toggle('enable_dirsort')
        page.press_save()
        page.wait_dialog('Save these changes?')
        page.confirm()
        self.assertEqual(
            page.wait_status('The appliance could not apply'),
            'The appliance could not apply the change. Sorted folder listings was saved; '
            'reloading the file service (smbd) failed. The page shows the settings the '
            'appliance now has.')
        self.assertNotIn('vfs objects', self.server.read('/etc/samba/smbinfo.conf'))
        self.assertFalse(page.switch_on('enable_dirsort'))
        self.assertFalse(page.save_enabled())
        # The report: the plain words, then the lines the call logged.
        report = page.by_id('call-report')
        self.assertTrue(report.is_displayed())
        self.assertIn('reloading the file service (smbd) failed',
                      report.find_element('css selector', '.plain-words').text)
        # The lines are folded below the words until asked for.
        self.assertFalse(report.find_element('css selector', '.raw-lines').is_displayed())
        report.find_element('css selector', '.raw-details summary').click()
        raw = report.find_element('css selector', '.raw-lines').text
        self.assertIn('ZEVO.Core.FileServ.SMB:736 ', raw)
        self.assertIn('Request: {', raw)
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'failed-save.png'))
        # Later, from the history: the entry keeps the lines of its call.
        page.by_id('nav-history').click()
        newest = page.visible('history-list').find_element('css selector', '.history-entry')
        self.assertIn('failed (error 2002)', newest.text)
        newest.find_element('css selector', 'button.why').click()
        page.until(lambda: newest.find_elements('css selector', '.history-why'),
                   'the entry does not say why it failed')
        why = newest.find_element('css selector', '.history-why')
        self.assertIn('Reloading the file service (smbd) failed.', why.text)
        why.find_element('css selector', '.raw-details summary').click()
        self.assertIn('ZEVO.Core.FileServ.SMB:736 ', why.text)
        page.by_id('nav-settings').click()


    # The system library's line when a call of it fails, as it writes it,
    # with the meaning the server gives it (tests/profiles holds the server
    # to these fixtures' meanings).
    FULL_DISK = ('syslib: cannot write /etc/samba/smb.conf: No space left on device',
                 {'system': {'action': 'write', 'path': '/etc/samba/smb.conf',
                             'reason': 'No space left on device'}})

    def fixture_lines(self, *lines):
        return [{'time': '2027-01-02T17:45:51.000Z', 'line': text, 'meaning': meaning}
                for text, meaning in lines]

    def test_failure_reasons_in_plain_words_and_nothing_typed_lost(self):
        # Fixture replies of an appliance whose disk is full: the preview
        # fails (2002) with the system's reason, with none, or the set itself
        # fails after its preview passed. The page says what failed with the
        # system's reason and path, guesses nothing from a bare 2002, locks
        # no field and keeps what was typed.
        set_failed = ('ZEVO.Core.FileServ.SMB:476 Failed to set workgroup.',
                      {'api': 'ZEVO.Core.FileServ.SMB', 'number': 476,
                       'text': 'Failed to set workgroup.', 'failure': 'writing the workgroup failed'})
        request = ('ZEVO.Core.FileServ.SMB:1160 Request: {"enable_samba":true,"workgroup":"FULLDISK"}',
                   {'api': 'ZEVO.Core.FileServ.SMB', 'number': 1160,
                    'text': 'Request: {"enable_samba":true,"workgroup":"FULLDISK"}', 'request': True})
        refused = {'success': False, 'error': {'code': 2002}}
        cases = [
            ('preview, the system says why', 'preview', [request, set_failed, self.FULL_DISK],
             'Not saved. The appliance could not apply the change. Writing the workgroup failed. '
             'The system could not write /etc/samba/smb.conf: No space left on device.'),
            ('preview, a bare 2002', 'preview', [request],
             'Not saved. The appliance could not apply the change. The lines the appliance logged '
             'say what went wrong.'),
            ('the set after its preview', 'set', [request, set_failed, self.FULL_DISK],
             'The appliance could not apply the change. Nothing was saved; writing the workgroup '
             'failed. The system could not write /etc/samba/smb.conf: No space left on device.'),
        ]
        for name, failing, lines, words in cases:
            with self.subTest(name):
                page = self.signed_in()
                log = {'success': True, 'data': {'lines': self.fixture_lines(*lines)}}
                if failing == 'preview':
                    fake_replies(page, {'/api/preview/': {'call': 'feed0001', 'body': {'success': True, 'data': {
                        'reply': refused, 'files': [], 'services': [], 'clients': 'kept',
                        'log': self.fixture_lines(*lines)}}}})
                else:
                    # The preview before it is the server's own; only the set fails.
                    fake_replies(page, {'/api/call/ZEVO.Core.FileServ.SMB/3/set': {'call': 'feed0002', 'body': refused},
                                        '/api/log?call=feed0002': {'body': log}})
                page.set_text('workgroup', 'FULLDISK')
                page.press_save()
                if failing == 'set':
                    page.wait_dialog('Save these changes?')
                    page.confirm()
                status = page.wait_status('Not saved' if failing == 'preview' else 'The appliance could not')
                self.assertTrue(status.startswith(words), status)
                self.assertTrue(status.endswith('Your changes are still on the page: press Save to try again.'), status)
                workgroup = page.field('workgroup')
                self.assertEqual(workgroup.get_attribute('value'), 'FULLDISK')
                self.assertIsNone(workgroup.get_attribute('readonly'))
                self.assertFalse(page.by_id('field-workgroup-lock').is_displayed())
                self.assertTrue(page.save_enabled())
                report = page.by_id('call-report')
                self.assertEqual(report.find_element('css selector', '.plain-words').text,
                                 words.split('change. ', 1)[1])
                # No internal name in the words; the lines folded below them.
                self.assertNotIn('ZEVO.Core', report.find_element('css selector', '.plain-words').text)
                self.assertFalse(report.find_element('css selector', '.raw-lines').is_displayed())
                report.find_element('css selector', '.raw-details summary').click()
                self.assertIn(lines[-1][0], report.find_element('css selector', '.raw-lines').text)
                if ARTIFACTS and failing == 'set':
                    page.screenshot(os.path.join(ARTIFACTS, 'failed-save-reason.png'))
                self.assertIn('workgroup = WORKGROUP', self.server.read('/etc/samba/smb.conf'))


def fake_session(sid, pid, user, address, machine, dialect):
    return {sid: {'session_id': sid, 'server_id': {'pid': pid}, 'uid': int(pid), 'username': user,
                  'groupname': user, 'remote_machine': machine, 'hostname': f'ipv4:{address}:50000',
                  'session_dialect': dialect, 'encryption': {'cipher': '-', 'degree': 'none'},
                  'signing': {'cipher': 'AES-128-GMAC', 'degree': 'partial'}}}


def fake_open(path, *holders):
    return {path: {'service_path': '/var/lib/zevo/shares/public', 'filename': os.path.basename(path),
                   'opens': {f'{pid}/{n}': {'server_id': {'pid': pid}, 'uid': int(pid)}
                             for n, pid in enumerate(holders)}}}


# What smbstatus --json says of three clients: the placeholder daemons serve
# nobody, so the tree's smbstatus (seen through the sandbox's /usr) says it.
FAKE_SMBSTATUS = {
    'sessions': {**fake_session('1', '101', 'alice', '192.0.2.10', '192.0.2.10', 'SMB3_11'),
                 **fake_session('2', '102', 'bob', '192.0.2.11', 'LAPTOP', 'SMB3_02'),
                 **fake_session('3', '103', 'carol', '192.0.2.12', '192.0.2.12', 'SMB2_10')},
    'tcons': {'9': {'service': 'public', 'session_id': '1', 'machine': '192.0.2.10'}},
    'open_files': {**fake_open('/var/lib/zevo/shares/public/a.txt', '101'),
                   **fake_open('/var/lib/zevo/shares/public/b.txt', '101', '102')},
}


class LiveTest(PageCase):
    """The status panel, the Clients and Log views, and the confirmation
    that names the clients a change disconnects."""

    @classmethod
    def prepare_tree(cls, server):
        os.makedirs(server.path('/usr/bin'), exist_ok=True)
        server.write('/usr/bin/smbstatus', "#!/bin/sh\ncat <<'END'\n"
                     + json.dumps(FAKE_SMBSTATUS) + '\nEND\n')
        os.chmod(server.path('/usr/bin/smbstatus'), 0o755)
        os.makedirs(server.path('/run/samba'), exist_ok=True)
        for name in ('smbXsrv_session_global.tdb', 'smbXsrv_tcon_global.tdb', 'names.tdb'):
            server.write(f'/run/samba/{name}', '')

    def panel_text(self, page):
        return page.by_id('status-panel').text

    def test_a_stopped_daemon_is_named_and_started_after_a_confirmation(self):
        page = self.signed_in()
        banner = page.driver.find_element('css selector', '#status-panel .stopped-banner')
        page.until(lambda: banner.is_displayed(), 'no banner for the daemons that do not run')
        self.assertIn('The name service (nmbd) is switched on but not running.', banner.text)
        self.assertIn('Clients cannot reach the shares.', banner.text)
        banner.find_element('css selector', 'button[data-service="nmbd"]').click()
        body = page.wait_dialog('Start the name service (nmbd)?')
        self.assertIn('The settings do not change', body.text)
        page.confirm()
        page.until(lambda: 'The name service (nmbd) was started.' in banner.text, 'no word of the start')
        page.until(lambda: 'nmbd' not in [b.get_attribute('data-service') for b in
                                          banner.find_elements('css selector', 'button')],
                   'nmbd is still offered a start')
        page.until(lambda: 'name service (nmbd): running since' in self.panel_text(page),
                   'the panel does not show nmbd running')
        self.assertIn('start of nmbd by admin from 127.0.0.1: success',
                      json.dumps(self.server_log_lines()))
        self.assertNoScriptErrors()

    def server_log_lines(self):
        page = self.page
        return page.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'fetch("/api/log?limit=50").then((r) => r.json()).then((j) => done(j.data.lines.map((l) => l.line)));')

    def test_panel_confirmation_clients_and_log(self):
        page = self.signed_in()
        page.until(lambda: 'file service (smbd): stopped' in self.panel_text(page),
                   'the panel shows no stopped smbd')
        self.assertIn('Connected clients: unknown (the file service (smbd) is not running).',
                      self.panel_text(page))
        # The sample's smb.conf includes smbinfo.conf: no warning.
        self.assertFalse(page.driver.find_element('css selector', '#status-panel .samba-reads').is_displayed())

        # A save that restarts the file service: the panel shows it running at once.
        page.select('smb_max_protocol').select_by_visible_text('SMB2')
        page.press_save()
        body = page.wait_dialog('Save these changes?')
        self.assertIn('Who is connected now is unknown (the file service (smbd) is not running)',
                      body.find_element('css selector', '.impact').text)
        self.assertEqual(body.find_element('css selector', '.samba-check').text,
                         'Samba accepts the new configuration.')
        page.confirm()
        page.wait_status('Saved.')
        page.until(lambda: '3 clients connected, 2 files open.' in self.panel_text(page),
                   'the panel shows no clients after the save')
        self.assertRegex(self.panel_text(page), r'file service \(smbd\): running since ')
        self.assertRegex(self.panel_text(page), r'name service \(nmbd\): (running since|stopped)')
        if ARTIFACTS:
            page.driver.execute_script('window.scrollTo(0, 0)')
            page.screenshot(os.path.join(ARTIFACTS, 'status-panel.png'), whole_page=False)

        # The next disconnecting change names whom it disconnects.
        page.select('smb_max_protocol').select_by_visible_text('SMB3')
        page.press_save()
        body = page.wait_dialog('Save these changes?')
        self.assertEqual(
            body.find_element('css selector', '.impact').text,
            '3 clients connected now will be disconnected: alice on 192.0.2.10 with 2 open files, '
            'bob on 192.0.2.11 (LAPTOP) with 1 open file, carol on 192.0.2.12 with no open file. '
            'Open files on the shares may lose unsaved work.')
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'confirmation-names-clients.png'), whole_page=False)
        page.cancel()
        page.by_id('undo').click()

        page.by_id('nav-clients').click()
        page.until(lambda: len(page.driver.find_elements('css selector', '#clients-table tbody tr')) == 3,
                   'the Clients view lists no three sessions')
        rows = [row.text for row in page.driver.find_elements('css selector', '#clients-table tbody tr')]
        self.assertEqual(rows[1], 'bob 192.0.2.11 (LAPTOP) SMB3_02 none AES-128-GMAC – 1')
        self.assertIn('alice 192.0.2.10 SMB3_11 none AES-128-GMAC public 2', rows[0])
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'clients-view.png'), whole_page=False)
        # At 390 px: one card a client, every column there, nothing cut off.
        viewport(page, 390, 844)
        try:
            self.assertFalse(page.by_id('clients-table').is_displayed())
            cards = page.driver.find_elements('css selector', '#clients-cards li')
            self.assertEqual(len(cards), 3)
            self.assertEqual(cards[1].text.split('\n'), [
                'User', 'bob', 'From', '192.0.2.11 (LAPTOP)', 'Protocol', 'SMB3_02', 'Encryption', 'none',
                'Signing', 'AES-128-GMAC', 'Shares', '–', 'Open files', '1'])
            self.assertLessEqual(page.driver.execute_script(
                'return document.documentElement.scrollWidth - window.innerWidth'), 0)
            if ARTIFACTS:
                page.screenshot(os.path.join(ARTIFACTS, 'clients-390.png'), whole_page=False)
        finally:
            whole_viewport(page)

        # A refused value: its reason at its field, and the call's lines in the Log view.
        page.by_id('nav-settings').click()
        page.set_text('workgroup', 'ENDS\\')
        page.press_save()
        page.wait_status('Not saved')
        self.assertEqual(page.by_id('field-workgroup-error').text,
                         'The appliance refused the value of "Workgroup". Invalid type of input.')
        page.by_id('undo').click()
        page.by_id('nav-log').click()
        page.until(lambda: len(page.driver.find_elements('css selector', '#log-list li')) > 0,
                   'the Log view shows no line')
        items = page.driver.find_elements('css selector', '#log-list li')
        lines = [item.text for item in items]
        previews = [item.get_attribute('data-preview') == 'true' for item in items]
        # Newest first: the refused preview's lines, marked as a preview and
        # ended by its own line, then the save before it, unmarked.
        self.assertIn('preview by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: error 2001', lines[0])
        self.assertIn('ZEVO.Core.FileServ.SMB:1160 Request: {"enable_samba":true,"workgroup":"ENDS', lines[1])
        self.assertEqual(previews[:2], [True, True])
        self.assertIn('preview', items[1].find_element('css selector', '.log-kind').text)
        saved = [i for i, line in enumerate(lines) if 'call by admin from 127.0.0.1: ZEVO.Core.FileServ.SMB 3 set: success' in line]
        self.assertTrue(saved and saved[0] > 1, lines)
        self.assertFalse(previews[saved[0]])
        page.field_text('log-filter', ':1002 ')
        page.until(lambda: all(':1002 ' in item.text for item in
                               page.driver.find_elements('css selector', '#log-list li')),
                   'the filter keeps other lines')
        self.assertGreaterEqual(len(page.driver.find_elements('css selector', '#log-list li')), 1)
        self.assertIn('Invalid type of input.', page.by_id('log-list').text)
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'log-view.png'), whole_page=False)
        # One format for every date and time: the Log, the status panel's
        # "running since" and the History.
        self.assertEqual(page.driver.execute_script(TIMES_IN_ANOTHER_FORMAT), [])
        for view in ('settings', 'history'):
            page.by_id(f'nav-{view}').click()
            page.until(lambda: page.driver.find_elements('css selector', f'#{view}-view time'),
                       f'the {view} view shows no time')
            self.assertEqual(page.driver.execute_script(TIMES_IN_ANOTHER_FORMAT), [], view)
        self.assertNoScriptErrors()


def axe_source():
    if not os.path.exists(AXE_SCRIPT):
        raise AssertionError(f'{AXE_SCRIPT} is missing: run scripts/install-deps (npm ci in tests/page)')
    with open(AXE_SCRIPT, 'rb') as file:
        source = file.read()
    if hashlib.sha256(source).hexdigest() != AXE_SHA256:
        raise AssertionError(f'{AXE_SCRIPT} is not axe-core 4.14.1 (its digest differs)')
    return source.decode('utf-8')


def axe_violations(page, what):
    """What axe-core finds on the page as it is now, each line naming `what`."""
    if not page.driver.execute_script('return typeof window.axe === "object"'):
        page.driver.execute_script(axe_source())
    found = page.driver.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'axe.run(document, {runOnly: {type: "tag", values: arguments[0]}})'
        '  .then((r) => done(r.violations.map((v) => v.id + ": " + v.help + " @ "'
        '    + v.nodes.map((n) => n.target.join(" ")).join(", "))))'
        '  .catch((e) => done(["axe failed: " + e]));', AXE_TAGS)
    return [f'{what}: {violation}' for violation in found]


class PanelWarningCase(PageCase):
    """What the status panel says of how Samba reads its files."""

    def assertPanelWarns(self, text, screenshot):
        page = self.signed_in()
        warning = page.driver.find_element('css selector', '#status-panel .samba-reads')
        page.until(lambda: warning.is_displayed(), 'the panel shows no warning')
        self.assertEqual(warning.text, text)
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, screenshot), whole_page=False)


class SambaReadsTest(PanelWarningCase):
    """The status panel's warning when Samba does not read the file of the
    advanced options (smb.conf without its include, as Debian's stock one)."""

    @classmethod
    def prepare_tree(cls, server):
        smb_conf = server.read('/etc/samba/smb.conf')
        server.write('/etc/samba/smb.conf',
                     smb_conf.replace('include = /etc/samba/smbinfo.conf', '# no include here'))

    def test_panel_warns_that_samba_does_not_read_the_advanced_options(self):
        self.assertPanelWarns(
            'Samba does not read /etc/samba/smbinfo.conf: the advanced options saved there have no '
            'effect until smb.conf includes it (include = /etc/samba/smbinfo.conf in [global]).',
            'status-panel-samba-reads.png')


class SambaIgnoresTest(PanelWarningCase):
    """The status panel names a parameter Samba does not know, written by hand,
    with its file and line."""

    @classmethod
    def prepare_tree(cls, server):
        server.write('/etc/samba/smbinfo.conf',
                     '[global]\n    vfs objects=dirsort\n    zevo wildcard search=yes\n')

    def test_panel_names_the_parameter_samba_ignores(self):
        self.assertPanelWarns(
            'Samba ignores parameters it does not know, so they have no effect: '
            '"zevo wildcard search" (/etc/samba/smbinfo.conf, line 3).',
            'status-panel-samba-ignores.png')


class StatusWarningsTest(PageCase):
    """A history that a later version wrote: the status panel says so from
    the start, not only when the History is opened or a save is recorded.
    A masked unit is named as such."""

    @classmethod
    def prepare_tree(cls, server):
        import sqlite3
        os.makedirs(server.path('/var/lib/zevo'), exist_ok=True)
        database = sqlite3.connect(server.path('/var/lib/zevo/admin-history.sqlite'))
        database.executescript('CREATE TABLE later (x); PRAGMA user_version=9;')
        database.close()

    def test_panel_says_the_history_cannot_be_used(self):
        page = self.signed_in()
        warning = page.driver.find_element('css selector', '#status-panel .history-problem')
        page.until(lambda: warning.is_displayed(), 'the panel shows no warning')
        self.assertTrue(warning.text.startswith(
            'The history of changes cannot be used: /var/lib/zevo/admin-history.sqlite: the '
            'database has schema version 9, newer than'), warning.text)
        self.assertTrue(warning.text.endswith('Changes to the settings still work.'), warning.text)
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'status-panel-newer-history.png'),
                            whole_page=False)

    def test_panel_names_a_masked_unit(self):
        page = self.signed_in()
        status = json.loads(page.driver.execute_script(
            "return fetch('/api/status').then((reply) => reply.text());"))['data']
        status['services'][0].update({'masked': True, 'running': True, 'state': 'running'})
        fake_replies(page, {'/api/status': {'body': {'success': True, 'data': status}}})
        # The panel draws its list anew at each refresh (every 10 s).
        def samba():
            return page.driver.execute_script(
                "const item = document.querySelector('#status-panel [data-service=\"samba\"]');"
                "return item ? item.textContent : '';")
        page.until(lambda: 'masked' in samba(), 'the panel does not say smbd is masked')
        self.assertIn(': running (masked: systemd will not start, stop or restart it)', samba())
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'status-panel-masked.png'), whole_page=False)


class AccessibilityTest(PageCase):
    """axe-core finds nothing in either colour scheme, wide and at 390 px;
    the focus is never hidden under the save bar; SMB1 is warned of; the
    icon is fetched once."""

    def color_scheme(self, scheme):
        self.page.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {
            'media': '', 'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})

    def violations(self, what):
        return axe_violations(self.page, what)

    def test_no_violations_in_either_scheme_wide_and_narrow(self):
        page = self.signed_in()
        page.driver.set_script_timeout(60)
        found = []
        try:
            for scheme in ('light', 'dark'):
                self.color_scheme(scheme)
                for width in (1280, 390):
                    page.driver.set_window_size(width, 900)
                    page.by_id('nav-settings').click()
                    found += self.violations(f'settings, {scheme}, {width} px')
                    if ARTIFACTS and width == 390:
                        page.screenshot(os.path.join(ARTIFACTS, f'settings-{scheme}-390.png'),
                                        whole_page=False)
                page.driver.set_window_size(1280, 900)
                page.select('smb_max_protocol').select_by_visible_text('SMB2')
                page.press_save()
                page.wait_dialog('Save these changes?')
                found += self.violations(f'confirmation, {scheme}')
                if ARTIFACTS:
                    page.screenshot(os.path.join(ARTIFACTS, f'confirmation-{scheme}.png'),
                                    whole_page=False)
                page.cancel()
                page.by_id('undo').click()
                for view in ('history', 'clients', 'log'):
                    page.by_id(f'nav-{view}').click()
                    page.visible(f'{view}-view')
                    found += self.violations(f'{view} view, {scheme}')
                page.by_id('nav-settings').click()
        finally:
            self.color_scheme('light')
            page.driver.set_window_size(1280, 1000)
        self.assertEqual(found, [])

    def test_tab_never_hides_the_focus_under_the_save_bar_at_390_px(self):
        page = self.signed_in()
        page.driver.set_window_size(390, 800)
        try:
            page.driver.execute_script('window.scrollTo(0, 0)')
            page.by_id('nav-settings').click()
            seen = []
            for unused in range(80):
                ActionChains(page.driver).send_keys(Keys.TAB).perform()
                state = page.driver.execute_script("""
                    const el = document.activeElement;
                    const bar = document.querySelector('.save-bar').getBoundingClientRect();
                    const box = el.getBoundingClientRect();
                    const inBar = el.closest('.save-bar') !== null;
                    return {id: el.id || el.textContent.trim().slice(0, 30),
                            outline: getComputedStyle(el).outlineStyle,
                            hidden: !inBar && box.bottom > bar.top + 1 && box.top < bar.bottom - 1,
                            offscreen: box.bottom > window.innerHeight || box.top < 0,
                            save: el.id === 'save'};""")
                seen.append(state['id'])
                self.assertFalse(state['hidden'], f'{state["id"]} is under the save bar')
                self.assertFalse(state['offscreen'], f'{state["id"]} is off the screen')
                self.assertEqual(state['outline'], 'solid', state['id'])
                if state['id'] == 'clean-cache':  # past the form and its bar
                    break
            self.assertIn('field-enable_enhance_log', seen)
            if ARTIFACTS:
                page.screenshot(os.path.join(ARTIFACTS, 'focus-390.png'), whole_page=False)
        finally:
            page.driver.set_window_size(1280, 1000)

    def test_smb1_is_warned_of_and_the_icon_fetched_once(self):
        page = self.signed_in()
        warning = page.by_id('field-smb_min_protocol-smb1')
        self.assertTrue(warning.is_displayed())  # the sample allows SMB1
        self.assertIn('SMB1 is old and unsafe', warning.text)
        page.select('smb_min_protocol').select_by_visible_text('SMB2')
        self.assertFalse(warning.is_displayed())
        page.by_id('undo').click()
        self.assertTrue(warning.is_displayed())
        self.assertLessEqual(len(self.requests_sent('/icon.svg')), 1)
        self.assertEqual(page.driver.find_elements('css selector', 'img[src$="icon.svg"]'), [])


class CleanCacheTest(PageCase):
    def test_asks_first_then_tells_the_outcome(self):
        page = self.signed_in()
        page.by_id('clean-cache').click()
        body = page.wait_dialog('Clean the cache?')
        self.assertIn('The file service pauses for a moment', body.text)
        page.cancel()
        self.assertEqual(page.wait_status('The cache was not cleaned'), 'The cache was not cleaned.')
        page.until(lambda: page.driver.switch_to.active_element == page.by_id('clean-cache'),
                   'the focus did not go back to Clean cache')
        self.assertEqual(self.requests_sent('/clean_cache'), [])
        page.by_id('clean-cache').click()
        page.wait_dialog('Clean the cache?')
        page.confirm()
        outcome = page.wait_status('The cache was')
        self.assertIn(outcome, [
            'The cache was cleaned. The file service is running again.',
            'The cache was not cleaned. The appliance could not apply the change. '
            'The Log view shows the lines the appliance logged.'])
        self.assertEqual(len(self.requests_sent('/clean_cache')), 1)


class HistoryTest(PageCase):
    def open_history(self, page):
        page.by_id('nav-history').click()
        self.page.visible('history-view')
        page.until(lambda: page.by_id('history-status').text == ''
                   or 'unavailable' in page.by_id('history-status').text, 'the history did not load')

    def test_a_change_made_outside_is_named_by_the_panel_and_the_confirmation(self):
        page = self.signed_in()  # its get: the files as the server first sees them
        original = self.server.read('/etc/samba/smb.conf')
        self.server.write('/etc/samba/smb.conf',
                          original.replace('workgroup = WORKGROUP', 'workgroup = BYHANDGROUP'))
        try:
            page.open(self.server.url)  # a get and the panel's status, at once
            page.until(lambda: 'Changed outside the server since the last save'
                       in page.by_id('status-panel').text, 'the panel does not name the change')
            link = page.driver.find_element('css selector', '#status-panel .outside-entry')
            entry_id = link.text.removeprefix('change #')
            if ARTIFACTS:
                page.screenshot(os.path.join(ARTIFACTS, 'outside-change.png'), whole_page=False)
            found = []
            for scheme in ('dark', 'light'):  # light last: the rest of the class runs in it
                AccessibilityTest.color_scheme(self, scheme)
                found += AccessibilityTest.violations(self, f'outside change, {scheme}')
            self.assertEqual(found, [])

            page.toggle('enable_dirsort')
            page.press_save()
            body = page.wait_dialog('Save these changes?')
            self.assertIn('The settings were changed outside the server since the last save '
                          f'(change #{entry_id} in the History)', body.text)
            page.cancel()
            page.by_id('undo').click()

            link = page.driver.find_element('css selector', '#status-panel .outside-entry')
            link.click()
            self.page.visible('history-view')
            entry = page.until(lambda: page.driver.find_elements(
                'css selector', f'#history-entry-{entry_id}'), 'the entry is not shown')[0]
            self.assertIn('Changed outside the server', entry.text)
            self.assertIn('Workgroup: "WORKGROUP" → "BYHANDGROUP"', entry.text)
            entry.find_element('css selector', 'summary').click()
            self.assertIn('+   workgroup = BYHANDGROUP', entry.text)
            self.assertEqual(len(page.driver.find_elements('css selector', '.history-entry')), 1)
            self.assertNoScriptErrors()
        finally:
            self.server.write('/etc/samba/smb.conf', original)

    def test_restores_the_previous_workgroup(self):
        page = self.signed_in()
        page.set_text('workgroup', 'HISTORYGROUP' + Keys.ENTER)
        page.wait_dialog('Save these changes?')
        page.confirm()
        page.wait_status('Saved.')

        self.open_history(page)
        newest = page.driver.find_element('css selector', '.history-entry')
        entry_id = newest.get_attribute('data-id')
        self.assertIn('admin', newest.text)
        self.assertIn('Workgroup: "WORKGROUP" → "HISTORYGROUP"', newest.text)

        newest.find_element('css selector', 'button.restore').click()
        body = page.wait_dialog(f'Restore the settings from before change #{entry_id}?')
        self.assertIn('Workgroup: "HISTORYGROUP" → "WORKGROUP"', body.text)
        impact = body.find_element('css selector', '.impact')
        self.assertIn(impact.get_attribute('data-clients'), ['kept', 'disconnected'])
        body.find_element('css selector', 'summary').click()
        self.assertIn('workgroup = WORKGROUP', body.text)
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'history-restore.png'))
        # Nothing is restored before the administrator confirms.
        self.assertIn('HISTORYGROUP', self.server.read('/etc/samba/smb.conf'))
        page.confirm()
        page.until(lambda: 'are back' in page.by_id('history-status').text, 'no restore outcome')

        self.assertIn('workgroup = WORKGROUP', self.server.read('/etc/samba/smb.conf'))
        page.until(lambda: 'Restored the settings from before change #' + entry_id
                   in page.driver.find_element('css selector', '.history-entry').text,
                   'the restore is not the newest entry')
        # The list was drawn anew: the focus is on the same entry's new button.
        page.until(lambda: page.driver.switch_to.active_element.get_attribute('aria-label')
                   == f'Restore the settings from before this change… (change #{entry_id})',
                   'the focus did not go back to the restored entry')
        page.by_id('nav-settings').click()
        self.assertEqual(page.field('workgroup').get_attribute('value'), 'WORKGROUP')
        self.assertNoScriptErrors()

    def test_a_set_that_changed_nothing_is_no_change_without_restore(self):
        page = self.signed_in()
        # Another client's set of the value in place, straight to the server.
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor())

        def send(path, body=None, token=None):
            headers = {'Content-Type': 'application/json', 'X-Zevo-Client': 'a test script'}
            if token:
                headers['X-CSRF-Token'] = token
            request = urllib.request.Request(
                self.server.url + path, method='POST' if body is not None else 'GET',
                data=None if body is None else json.dumps(body).encode(), headers=headers)
            with opener.open(request, timeout=60) as reply:
                return json.load(reply)['data']

        token = send('/api/login', {'user': ADMIN_USER, 'password': ADMIN_PASSWORD})['csrf_token']
        now = send('/api/call/ZEVO.Core.FileServ.SMB/3/get', {}, token)
        send('/api/call/ZEVO.Core.FileServ.SMB/3/set', {'enable_samba': now['enable_samba']}, token)
        self.open_history(page)
        newest = page.driver.find_element('css selector', '.history-entry')
        self.assertIn('No change', newest.text)
        self.assertNotIn('Changed the settings', newest.text)
        self.assertIn('via a test script', newest.text)
        self.assertEqual(newest.find_elements('css selector', 'button.restore'), [])
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'history-no-change.png'))
        self.assertNoScriptErrors()

    def test_unavailable_history_is_said(self):
        database = self.server.path('/var/lib/zevo/admin-history.sqlite')
        with open(database, 'r+b' if os.path.exists(database) else 'wb') as file:
            file.write(b'garbage!garbage!')
        page = self.signed_in()
        self.open_history(page)
        self.assertIn('The history is unavailable', page.by_id('history-status').text)
        self.assertIn('corrupt', page.by_id('history-status').text)
        # The settings still work.
        page.by_id('nav-settings').click()
        self.assertEqual(page.field('workgroup').get_attribute('value'), 'WORKGROUP')


# The ring of status samples as the server keeps it (samples/sample_ring.cpp).
SAMPLES_SCHEMA = ('CREATE TABLE IF NOT EXISTS samples (time INTEGER PRIMARY KEY,'
                  ' sessions INTEGER, open_files INTEGER, samba INTEGER, nmbd INTEGER,'
                  ' winbindd INTEGER, calls INTEGER NOT NULL, refusals INTEGER NOT NULL)')


def known_samples(now):
    """A day and a week of known samples, minute by minute, ending two
    minutes before `now`: 2 clients until 3 hours ago, then 5 with smbd down
    for 30 minutes; 7 clients all of the day 3 days ago; 3 calls a minute, one
    refused; no sample at all from 10 to 8 hours ago."""
    last = int(now) - int(now) % 60 - 120
    rows = []
    for minutes_ago in range(0, 24 * 60):
        time_ = last - 60 * minutes_ago
        if 8 * 60 <= minutes_ago < 10 * 60:
            continue
        clients = 5 if minutes_ago < 180 else 2
        smbd = 0 if 60 <= minutes_ago < 90 else 1
        rows.append((time_, clients, clients * 2, smbd, 1, 1, 3, 1))
    for minutes_ago in range(3 * 24 * 60, 4 * 24 * 60, 10):
        rows.append((last - 60 * minutes_ago, 7, 1, 1, 1, 1, 0, 0))
    return rows


class PicturesTest(PageCase):
    """The status panel's last 24 hours and the Clients view's 7 days, drawn
    in Chromium from known samples, with their figures as tables."""

    @classmethod
    def prepare_tree(cls, server):
        import sqlite3
        os.makedirs(server.path('/var/lib/zevo/samples'), exist_ok=True)
        db = sqlite3.connect(server.path('/var/lib/zevo/samples/status.sqlite'))
        db.execute(SAMPLES_SCHEMA)
        cls.prepared = time.time()
        cls.rows = known_samples(cls.prepared)
        db.executemany('INSERT INTO samples VALUES (?, ?, ?, ?, ?, ?, ?, ?)', cls.rows)
        db.commit()
        db.close()

    def drawn_pixels(self, figure_id):
        return self.page.driver.execute_script(
            'const canvas = document.querySelector(arguments[0] + " canvas");'
            'if (!canvas || canvas.width === 0) return 0;'
            'const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;'
            'let drawn = 0; for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) drawn += 1;'
            'return drawn;', f'#{figure_id}')

    def table_rows(self, figure_id):
        return self.page.driver.execute_script(
            'return [...document.querySelectorAll(arguments[0] + " table.samples-table tbody tr")]'
            '  .map((row) => [...row.children].map((cell) => cell.textContent));', f'#{figure_id}')

    def test_the_day_and_the_week_are_drawn_with_their_figures_as_tables(self):
        page = self.signed_in()
        figure = page.by_id('day-pictures')
        day = [row for row in self.rows if row[0] > self.rows[0][0] - 24 * 3600]
        # The known day (its oldest minute or two may have left the window
        # by the time the page asks), and the one the server took at its start.
        page.until(lambda: int(figure.get_attribute('data-samples') or 0) >= len(day) - 2,
                   'the status panel drew no samples')
        page.until(lambda: self.drawn_pixels('day-pictures') > 1000, 'the chart is blank')
        rows = self.table_rows('day-pictures')
        self.assertGreaterEqual(len(rows), 20)
        # Hour rows: most clients, most files, minutes with a daemon down, calls, refused.
        self.assertIn(['5', '10'], [row[1:3] for row in rows])
        self.assertIn(['2', '4'], [row[1:3] for row in rows])
        # smbd's known 30 minutes down, and each minute the server sampled
        # itself (at its start, and once a minute after on a slow machine),
        # when nothing of the test tree runs.
        own = sum(int(row[3]) for row in rows) - 30
        elapsed_minutes = int((time.time() - self.prepared) // 60)
        self.assertGreaterEqual(own, 1)
        self.assertLessEqual(own, 2 + elapsed_minutes)
        known = int(figure.get_attribute('data-samples')) - own  # the server's own have no calls
        self.assertEqual(sum(int(row[4]) for row in rows), 3 * known)
        self.assertEqual(sum(int(row[5]) for row in rows), known)
        # Only screen readers read the table: it takes no room on the page.
        hidden = page.driver.find_element('css selector', '#day-pictures .table-place > div')
        self.assertLessEqual(hidden.size['height'] * hidden.size['width'], 1)
        if ARTIFACTS:
            for scheme in ('dark', 'light'):
                color_scheme(page, scheme)
                page.driver.execute_script('window.scrollTo(0, 0)')
                page.screenshot(os.path.join(ARTIFACTS, f'status-pictures-{scheme}.png'), whole_page=False)

        page.by_id('nav-clients').click()
        week = page.by_id('week-pictures')
        page.until(lambda: int(week.get_attribute('data-samples') or 0) > len(day), 'no week drawn')
        page.until(lambda: self.drawn_pixels('week-pictures') > 1000, 'the week chart is blank')
        self.assertIn('7', [row[1] for row in self.table_rows('week-pictures')])
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'clients-week.png'), whole_page=False)
        # Nothing from elsewhere: the chart library is the appliance's own.
        foreign = [url for url in self.requests_sent('') if not url.startswith(self.server.url + '/')]
        self.assertEqual(foreign, [])
        self.assertEqual(len(self.requests_sent('/vendor/uPlot.esm.js')), 1)
        self.assertNoScriptErrors()

    def test_the_samples_route_refuses_hours_it_does_not_keep(self):
        page = self.signed_in()
        statuses = page.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'Promise.all(["0", "169", "x", "24"].map((hours) => fetch("/api/samples?hours=" + hours)'
            '  .then((reply) => reply.status))).then(done);')
        self.assertEqual(statuses, [400, 400, 400, 200])


class TwoTabsTest(PageCase):
    """Two tabs of one browser on one appliance: what one saves, the other
    learns and shows by field; a sign-out and sign-in in one leaves the
    other's token stale, which the page fetches again. Each view has an
    address of its own, and unsaved edits ask before the page goes."""

    def tab_b_saves(self, page, change):
        page.driver.switch_to.window(self.tab_b)
        self.signed_in()
        change(page)
        page.press_save()
        page.wait_dialog('Save these changes?')
        page.confirm()
        page.wait_status('Saved.')

    def test_what_another_tab_saved_is_shown_and_a_stale_token_fetched_again(self):
        page = self.signed_in()
        tab_a = page.driver.current_window_handle
        page.driver.switch_to.new_window('tab')
        self.tab_b = page.driver.current_window_handle
        self.tab_b_saves(page, lambda page: page.set_text('workgroup', 'TABB558'))
        # Tab B signs out and in again: tab A's token is the old session's.
        page.by_id('logout').click()
        page.sign_in_to_settings(ADMIN_USER, ADMIN_PASSWORD)

        page.driver.switch_to.window(tab_a)
        page.set_text('workgroup', 'TABA')
        page.press_save()
        body = page.wait_dialog('Save these changes?')
        self.assertIn('Workgroup: "TABB558" → "TABA"', body.text)
        self.assertIn('Someone else saved since this page showed the settings: Workgroup.',
                      body.find_element('css selector', '.newer-note').text)
        self.assertRegex(page.by_id('field-workgroup-elsewhere').text,
                         r'^Saved by admin in another session at .+: now "TABB558" \(was "WORKGROUP"\)\. '
                         r'Your edit here is kept\.$')
        page.confirm()
        page.wait_status('Saved.')
        self.assertIn('workgroup = TABA', self.server.read('/etc/samba/smb.conf'))

        # Unedited here, saved there: the status poll brings it to tab A.
        self.tab_b_saves(page, lambda page: page.toggle('enable_msdfs'))
        page.driver.switch_to.window(tab_a)
        page.until(lambda: page.switch_on('enable_msdfs'), 'tab A does not show the new value')
        self.assertRegex(page.by_id('field-enable_msdfs-elsewhere').text,
                         r'^Saved by admin in another session at .+: now on \(was off\)\.$')
        self.assertFalse(page.save_enabled())
        self.assertNoScriptErrors()

    def test_each_view_has_an_address_and_back_works(self):
        page = self.signed_in()
        for view in ('history', 'log', 'clients'):
            page.by_id(f'nav-{view}').click()
            page.visible(f'{view}-view')
            self.assertTrue(page.driver.current_url.endswith(f'#/{view}'), page.driver.current_url)
        page.driver.back()
        page.visible('log-view')
        page.driver.back()
        page.visible('history-view')
        page.driver.refresh()
        page.visible('history-view')
        page.until(lambda: page.driver.switch_to.active_element == page.by_id('history-title'),
                   'the focus is not on the view after the reload')
        page.by_id('nav-settings').click()
        page.visible('settings-form')

    def test_unsaved_edits_ask_before_the_page_goes(self):
        page = self.signed_in()
        leaving = ('const event = new Event("beforeunload", {cancelable: true});'
                   'window.dispatchEvent(event); return event.defaultPrevented;')
        self.assertFalse(page.driver.execute_script(leaving))
        page.toggle('enable_dirsort')
        self.assertTrue(page.driver.execute_script(leaving))
        page.by_id('undo').click()
        self.assertFalse(page.driver.execute_script(leaving))


def main():
    """Runs the classes the command line names, of the script that was run."""
    missing = browser_missing()
    if missing:
        print(f'skipped: {missing}')
        return SKIPPED
    suite = unittest.defaultTestLoader.loadTestsFromNames(sys.argv[1:], sys.modules['__main__'])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
