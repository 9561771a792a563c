"""The Shares view in Debian's Chromium against `zevo-api serve` on a fresh
copy of the sample tree, as an administrator uses it: the list, a share
added by keyboard alone, edited and removed through the confirmation, a
refusal shown at its field, a share written by hand listed with its note
and kept byte for byte, the clients a removal disconnects, and axe in both
colour schemes at 1280 and 390 px. Run by CTest:

    /usr/bin/python3 shares_page_test.py SharesTest
"""

import os
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from page_test import (ARTIFACTS, LiveTest, NotAppliedTest, PageCase, axe_violations, color_scheme,
                       fake_replies, main, viewport, whole_viewport)

SHARES_ROOT = '/var/lib/zevo/shares'
# A share as an administrator writes it by hand: parameters the page does
# not model, a comment line and an odd spacing, all kept as written.
HAND_WRITTEN = ('\n; Kept by hand: the archive is written once a month.\n'
                '[archive]\n'
                '\tpath=/var/lib/zevo/shares/archive\n'
                '   create mask = 0640\n'
                '   veto files = /*.tmp/\n'
                '   read only = yes\n')
# smbcontrol in the tree: records what the module asks of smbd, so that a
# removal needs no running Samba.
SMBCONTROL = ('#!/bin/sh\n'
              'echo "$@" >> /var/log/zevo/smbcontrol.args\n')


# Whether the page asks before it goes (the browser's own question).
LEAVING = ('const event = new Event("beforeunload", {cancelable: true});'
           'window.dispatchEvent(event); return event.defaultPrevented;')


def keys(page, *texts):
    """Sends keys to whatever has the focus, as a person types."""
    ActionChains(page.driver).send_keys(*texts).perform()


class SharesTest(PageCase):
    @classmethod
    def prepare_tree(cls, server):
        LiveTest.prepare_tree(server)  # smbstatus names alice on [public]
        for folder in ('archive', 'media'):
            os.makedirs(server.path(f'{SHARES_ROOT}/{folder}'), exist_ok=True)
        server.write('/etc/samba/smb.conf', server.read('/etc/samba/smb.conf') + HAND_WRITTEN)
        server.write('/usr/bin/smbcontrol', SMBCONTROL)
        os.chmod(server.path('/usr/bin/smbcontrol'), 0o755)

    # Finding things.
    def open_shares(self):
        page = self.signed_in()
        page.by_id('nav-shares').click()
        page.visible('shares-view')
        page.until(lambda: page.driver.find_elements('css selector', '#shares-table tbody tr'),
                   f'no share listed; {page.by_id("shares-status").text!r}')
        return page

    def rows(self):
        """{name: [cell texts]} of the table, in its order."""
        return self.page.driver.execute_script(
            "return [...document.querySelectorAll('#shares-table tbody tr')].map((row) =>"
            "  [row.dataset.share, [...row.cells].slice(0, 5).map((cell) => cell.innerText)]);")

    def row(self, name):
        return self.page.driver.find_element('css selector', f'#shares-table tr[data-share="{name}"]')

    def button(self, name, kind):
        return self.row(name).find_element('css selector', f'button.{kind}')

    def view_status(self):
        return self.page.by_id('shares-status').text

    def wait_listed(self, name, listed=True):
        self.page.until(lambda: (name in [n for n, _ in self.rows()]) == listed,
                        f'{name} is {"not " if listed else ""}listed; {self.view_status()!r}')

    def smb_conf(self):
        return self.server.read('/etc/samba/smb.conf')

    def start_file_service(self, page):
        """A save of the settings that restarts smbd: then smbstatus is asked
        who is connected."""
        page.by_id('nav-settings').click()
        page.select('smb_max_protocol').select_by_visible_text('SMB2')
        page.press_save()
        page.wait_dialog('Save these changes?')
        page.confirm()
        page.wait_status('Saved.')

    # The cases.
    def test_list_in_file_order_with_who_may_write_and_the_hand_written_note(self):
        page = self.open_shares()
        rows = self.rows()
        self.assertEqual([name for name, _ in rows][:3], ['public', 'docs', 'archive'])
        cells = dict(rows)
        self.assertEqual(cells['public'][1:4], [f'{SHARES_ROOT}/public', 'Public files', 'Everyone, guests too'])
        self.assertEqual(cells['docs'][3], 'Nobody (read only)')
        self.assertEqual(cells['archive'][2], '–')
        # The note names what the page does not model, and only there.
        notes = page.driver.find_elements('css selector', '#shares-table .outside-note')
        self.assertEqual([n.find_element('xpath', './ancestor::tr').get_attribute('data-share') for n in notes],
                         ['archive'])
        self.assertEqual(notes[0].text,
                         'Written outside this page: its parameters create mask, veto files stay as written.')

        # Its editor says what stays; a change of its comment keeps every
        # hand-written line, the comment line before it included.
        before = self.smb_conf()
        self.button('archive', 'edit').click()
        outside = page.visible('share-editor-outside')
        self.assertIn('create mask = 0640; veto files = /*.tmp/', outside.text)
        self.assertEqual(page.by_id('share-field-name').get_attribute('readonly'), 'true')
        page.field_text('share-field-comment', 'Monthly archive')
        page.by_id('share-save').click()
        body = page.wait_dialog('Change the share archive?')
        self.assertIn('Description: (empty) → "Monthly archive"', body.text)
        page.confirm()
        page.until(lambda: dict(self.rows())['archive'][2] == 'Monthly archive', 'the comment is not listed')
        after = self.smb_conf()
        for line in HAND_WRITTEN.strip('\n').split('\n'):
            self.assertIn(line + '\n', after)
        # One line more, in the section's own indentation.
        self.assertEqual(''.join(line for line in after.splitlines(True)
                                 if line.strip() != 'comment = Monthly archive'), before)

        # At 390 px the same shares are cards, with no sideways scrolling.
        viewport(page, 390, 844)
        try:
            cards = page.driver.find_elements('css selector', '#shares-cards li')
            self.assertEqual([c.get_attribute('data-share') for c in cards][:3], ['public', 'docs', 'archive'])
            self.assertTrue(all(card.is_displayed() for card in cards))
            self.assertFalse(page.by_id('shares-table').is_displayed())
            self.assertIn('Written outside this page', cards[2].text)
            self.assertLessEqual(page.driver.execute_script(
                'return document.documentElement.scrollWidth - window.innerWidth'), 0)
        finally:
            whole_viewport(page)
        self.assertNoScriptErrors()

    def test_add_by_keyboard_alone_then_edit_and_remove(self):
        page = self.open_shares()
        before = self.smb_conf()
        page.by_id('shares-add').send_keys(Keys.ENTER)
        page.visible('share-editor')
        self.assertEqual(page.driver.switch_to.active_element, page.by_id('share-field-name'))
        keys(page, 'media')
        keys(page, Keys.TAB)
        keys(page, f'{SHARES_ROOT}/media')
        # A reload or close now asks first: the new share is not saved.
        self.assertTrue(page.driver.execute_script(LEAVING))
        # On through the comment and the switches to the recycle bin.
        for key in ('comment', 'browseable', 'read_only', 'guest_ok', 'valid_users', 'write_list',
                    'recycle_bin'):
            keys(page, Keys.TAB)
            self.assertEqual(page.driver.switch_to.active_element.get_attribute('id'), f'share-field-{key}')
        keys(page, Keys.SPACE)
        keys(page, Keys.ENTER)  # the form's submit, from the switch
        body = page.wait_dialog('Add the share media?')
        self.assertIn(f'Folder: "{SHARES_ROOT}/media"', body.text)
        self.assertIn('Recycle bin: on', body.text)
        self.assertIn('Read only: off', body.text)
        self.assertIn('Reload: file service (smbd)', body.text)
        self.assertIn('Samba accepts the new configuration.', body.text)
        # A reload disconnects nobody: the confirmation starts on Add.
        self.assertEqual(page.driver.switch_to.active_element, page.by_id('dialog-confirm'))
        body.find_element('css selector', 'summary').send_keys(Keys.ENTER)
        self.assertIn('+[media]', body.text)
        keys(page, Keys.TAB)
        self.assertEqual(page.driver.switch_to.active_element.tag_name, 'pre')  # the diff, to scroll
        keys(page, Keys.TAB)
        self.assertEqual(page.driver.switch_to.active_element, page.by_id('dialog-confirm'))
        keys(page, Keys.ENTER)
        self.wait_listed('media')
        self.assertEqual(self.view_status(), 'The share media was added.')
        self.assertEqual(dict(self.rows())['media'][3], 'Every account')
        self.assertIn('[media]\n', self.smb_conf())
        self.assertFalse(page.by_id('share-editor').is_displayed())
        self.assertFalse(page.driver.execute_script(LEAVING))
        self.assertEqual(page.driver.switch_to.active_element, self.button('media', 'edit'))

        # Edited: only what changed is sent and shown.
        page.driver.switch_to.active_element.send_keys(Keys.ENTER)
        page.field_text('share-field-write_list', 'admin')
        page.by_id('share-field-read_only').send_keys(Keys.SPACE)
        page.by_id('share-save').click()
        body = page.wait_dialog('Change the share media?')
        changes = [item.text for item in body.find_elements('css selector', '.change-list li')]
        self.assertEqual(changes, ['Read only: off → on', 'Who may write: (none) → admin'])
        page.confirm()
        page.until(lambda: dict(self.rows())['media'][3] == 'admin', 'who may write is not admin')

        # Removed: the file is as it was before the share was added, and
        # the folder stays.
        self.button('media', 'remove').click()
        body = page.wait_dialog('Remove the share media?')
        self.assertIn(f'the folder {SHARES_ROOT}/media and its files stay', body.text)
        # smbd does not run yet, so the status knows of no one.
        self.assertEqual(body.find_element('css selector', '.impact').text,
                         'Whoever is connected to media is disconnected from it. Who is connected now is '
                         'unknown (the file service (smbd) is not running).')
        page.confirm()
        self.wait_listed('media', listed=False)
        self.assertEqual(self.view_status(), 'The share media was removed.')
        self.assertEqual(self.smb_conf(), before)
        self.assertIn('smbd close-share media\n', self.server.read('/var/log/zevo/smbcontrol.args'))

        # The History names each call's share, newest first.
        page.by_id('nav-history').click()
        page.until(lambda: page.driver.find_elements('css selector', '.history-entry'), 'no history')
        calls = [what for what in (h.find_element('css selector', 'strong').text for h in
                                   page.driver.find_elements('css selector', '.history-entry .history-heading'))
                 if 'share' in what]
        self.assertEqual(calls[-2:], ['Saved the share media', 'Saved the share media'])
        self.assertTrue(os.path.isdir(self.server.path(f'{SHARES_ROOT}/media')))

        # The removal's entry names the share; its restore, confirmed after
        # its preview, creates the share again as it was.
        removal = page.driver.find_elements('css selector', '.history-entry')[0]
        self.assertEqual(removal.find_element('css selector', '.history-heading strong').text,
                         'Removed the share media')
        self.assertTrue(removal.find_element('css selector', '.change-list li').text
                        .startswith(f'Share media: removed (folder "{SHARES_ROOT}/media")'))
        removal.find_element('css selector', 'button.restore').click()
        body = page.wait_dialog(f'Restore the share as it was before change #{removal.get_attribute("data-id")}?')
        self.assertIn(f'Share media: added (folder "{SHARES_ROOT}/media")', body.text)
        self.assertIn('Samba accepts the new configuration.', body.text)
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'history-share-restore.png'), whole_page=False)
        page.confirm()
        restored = f'Restored the share media from before change #{removal.get_attribute("data-id")}'
        # Read in one script: the list is drawn anew once the restore is done.
        page.until(lambda: page.driver.execute_script(
            "return document.querySelector('.history-entry .history-heading strong')?.textContent")
                   == restored, 'the restore is not listed')
        self.assertIn('[media]\n', self.smb_conf())
        # Removed again: the cases after this one start without it.
        page.by_id('nav-shares').click()
        self.wait_listed('media')
        self.button('media', 'remove').click()
        page.wait_dialog('Remove the share media?')
        page.confirm()
        self.wait_listed('media', listed=False)
        self.assertEqual(self.smb_conf(), before)
        self.assertNoScriptErrors()

    def test_a_refusal_shows_at_its_field_and_nothing_is_written(self):
        page = self.open_shares()
        before = self.smb_conf()
        cases = [
            # field, what is typed, the field's refusal
            # As far as the description states a text's limits, the page
            # checks it before it asks the appliance.
            ('name', '', 'The name cannot be empty.'),
            ('comment', ' Films', 'The text cannot begin or end with a space.'),
            # Add never changes a share that exists: names compare without case.
            ('name', 'PUBLIC', 'A share named public exists already'),
            ('name', 'a/b', 'Refused: holds "/"'),
            ('name', 'Homes', 'Refused: a name Samba reserves.'),
            ('path', f'{SHARES_ROOT}/nowhere', 'Refused: not an existing folder.'),
            ('path', '/etc', 'Refused: a system folder.'),
            ('valid_users', 'admin, nosuchuser', 'Refused: no user "nosuchuser".'),
        ]
        for key, text, refusal in cases:
            with self.subTest(key=key, text=text):
                page.by_id('shares-add').click()
                page.field_text('share-field-name', 'media')
                page.field_text('share-field-path', f'{SHARES_ROOT}/media')
                page.field_text(f'share-field-{key}', text)
                page.by_id('share-save').click()
                error = page.visible(f'share-field-{key}-error')
                self.assertTrue(error.text.startswith(refusal), error.text)
                field = page.by_id(f'share-field-{key}')
                self.assertEqual(field.get_attribute('aria-invalid'), 'true')
                self.assertEqual(page.driver.switch_to.active_element, field)
                self.assertIn('Not saved', page.by_id('share-status').text)
                self.assertFalse(page.by_id('confirm-dialog').is_displayed())
                # An edit takes the refusal away.
                field.send_keys('x')
                self.assertFalse(page.by_id(f'share-field-{key}-error').is_displayed())
                page.by_id('share-cancel').click()
        self.assertEqual(self.smb_conf(), before)
        self.assertEqual(self.server.read('/var/log/zevo/smbcontrol.args')
                         if os.path.exists(self.server.path('/var/log/zevo/smbcontrol.args')) else '', '')

    def test_a_failed_set_says_why_and_keeps_what_was_typed(self):
        # The set fails after its preview passed: a fixture reply of a full disk.
        page = self.open_shares()
        failed = ('ZEVO.Core.FileServ.SMBShare:203 Failed to write smb.conf.',
                  {'api': 'ZEVO.Core.FileServ.SMBShare', 'number': 203, 'text': 'Failed to write smb.conf.',
                   'failure': 'writing smb.conf failed'})
        lines = [{'time': '2027-01-05T00:20:00.000Z', 'line': text, 'meaning': meaning}
                 for text, meaning in (failed, NotAppliedTest.FULL_DISK)]
        fake_replies(page, {
            '/api/call/ZEVO.Core.FileServ.SMBShare/1/set': {
                'call': 'feed0003', 'body': {'success': False, 'error': {'code': 2002}}},
            '/api/log?call=feed0003': {'body': {'success': True, 'data': {'lines': lines}}}})
        try:
            self.button('docs', 'edit').click()
            page.field_text('share-field-comment', 'Manuals')
            page.by_id('share-save').click()
            page.wait_dialog('Change the share docs?')
            page.confirm()
            page.until(lambda: page.by_id('share-status').text.startswith('The share was not saved.'),
                       'no word of the failure')
            self.assertEqual(page.by_id('share-status').text,
                             'The share was not saved. The appliance could not apply the change. Writing smb.conf '
                             'failed. The system could not write /etc/samba/smb.conf: No space left on device.')
            report = page.by_id('shares-report')
            self.assertTrue(report.is_displayed())
            report.find_element('css selector', 'summary').click()
            self.assertIn(failed[0], report.text)
            self.assertEqual(page.by_id('share-field-comment').get_attribute('value'), 'Manuals')
            self.assertEqual(dict(self.rows())['docs'][2], 'Documents')
            page.by_id('share-cancel').click()
        finally:
            page.driver.refresh()

    def test_z_removal_names_who_it_disconnects(self):
        # Last of the class: it starts the file service.
        page = self.signed_in()
        self.start_file_service(page)
        page = self.open_shares()
        page.until(lambda: dict(self.rows())['public'][4] == '1 (alice)', 'alice is not on public')
        self.assertEqual(dict(self.rows())['docs'][4], 'nobody')
        remove = self.button('public', 'remove')
        remove.click()
        body = page.wait_dialog('Remove the share public?')
        impact = body.find_element('css selector', '.impact')
        self.assertIn('impact-disconnect', impact.get_attribute('class'))
        self.assertTrue(impact.text.startswith(
            '1 client connected to public now will be disconnected from it: alice on 192.0.2.10'), impact.text)
        self.assertIn('Close the connections to the share public: file service (smbd)', body.text)
        # Someone loses the share: Enter alone does not confirm.
        self.assertEqual(page.driver.switch_to.active_element, page.by_id('dialog-cancel'))
        if ARTIFACTS:
            page.screenshot(os.path.join(ARTIFACTS, 'share-removal.png'), whole_page=False)
        page.driver.switch_to.active_element.send_keys(Keys.ENTER)
        page.until(lambda: not page.by_id('confirm-dialog').is_displayed(), 'the dialog stays open')
        self.assertEqual(self.view_status(), 'Nothing was removed.')
        self.assertEqual(page.driver.switch_to.active_element, remove)
        self.assertIn('[public]', self.smb_conf())

        remove.click()
        page.wait_dialog('Remove the share public?')
        page.confirm()
        self.wait_listed('public', listed=False)
        self.assertTrue(self.server.read('/var/log/zevo/smbcontrol.args').endswith('smbd close-share public\n'))
        self.assertNoScriptErrors()

    def test_no_accessibility_violations_in_either_scheme_wide_and_narrow(self):
        page = self.open_shares()
        page.driver.set_script_timeout(60)
        found = []
        try:
            for scheme in ('light', 'dark'):
                color_scheme(page, scheme)
                for width, height in ((1280, 900), (390, 844)):
                    viewport(page, width, height)
                    found += axe_violations(page, f'list, {scheme}, {width} px')
                    if ARTIFACTS:
                        page.screenshot(os.path.join(ARTIFACTS, f'shares-{scheme}-{width}.png'),
                                        whole_page=False)
                    # The editor with a refusal at its field, and a confirmation.
                    page.driver.find_element('css selector', '#shares-add').click()
                    page.field_text('share-field-name', 'media')
                    page.field_text('share-field-path', '/nowhere')
                    page.by_id('share-save').click()
                    page.visible('share-field-path-error')
                    found += axe_violations(page, f'editor with a refusal, {scheme}, {width} px')
                    page.field_text('share-field-path', f'{SHARES_ROOT}/media')
                    page.by_id('share-save').click()
                    page.wait_dialog('Add the share media?')
                    found += axe_violations(page, f'confirmation, {scheme}, {width} px')
                    if ARTIFACTS:
                        page.screenshot(os.path.join(ARTIFACTS, f'share-confirmation-{scheme}-{width}.png'),
                                        whole_page=False)
                    page.cancel()
                    page.by_id('share-cancel').click()
        finally:
            color_scheme(page, 'light')
            whole_viewport(page)
        self.assertEqual(found, [])


if __name__ == '__main__':
    sys.exit(main())
