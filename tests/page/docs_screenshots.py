"""Makes the screenshots of docs/page/ anew, the way a person sees the page:
1280x900 and 390x844, both colour schemes, on a fresh copy of the sample
tree whose host is called "nas-office" (a UTS namespace of the server's
own). Run by hand after a change to the page, from a build folder:

    ZEVO_API_PROGRAM=$PWD/build/cli/zevo-api ZEVO_SAMPLE_TREE=$PWD/sample/tree \\
    ZEVO_PLACEHOLDER_DAEMON=$PWD/build/standins/zevo-placeholder-daemon \\
    /usr/bin/python3 tests/page/docs_screenshots.py docs/page [shares]

With "shares", only the Shares view's. Needs what the page tests need, and
root for the namespace.
"""

import os
import sys
import time

from selenium.webdriver.common.keys import Keys

from admin_page import AdminPage
from appliance_server import ADMIN_PASSWORD, ADMIN_USER, ApplianceServer
from page_test import LiveTest, PicturesTest, fake_replies, viewport, color_scheme
from shares_page_test import SHARES_ROOT, SharesTest

HOST = 'nas-office'


class NamedServer(ApplianceServer):
    """The server in a UTS namespace whose host name is HOST."""

    def _start(self):
        real_popen = __import__('subprocess').Popen

        def popen(command, **options):
            at = command.index('tini')
            command = (['unshare', '--uts'] + command[1:at]
                       + ['sh', '-c', f'hostname {HOST} && exec tini -- "$@"', 'sh'] + command[at + 2:])
            return real_popen(command, **options)
        import appliance_server
        appliance_server.subprocess.Popen = popen
        try:
            super()._start()
        finally:
            appliance_server.subprocess.Popen = real_popen


def with_clients(server):
    LiveTest.prepare_tree(server)
    PicturesTest.prepare_tree(server)  # a day and a week of known samples
    SharesTest.prepare_tree(server)  # a share written by hand


def shoot(page, folder, name):
    path = os.path.join(folder, name)
    page.driver.save_screenshot(path)
    print(path)


def main(folder, only=None):
    server = NamedServer()
    server.before_start = with_clients
    with server:
        page = AdminPage()
        try:
            if only == 'shares':
                page.open(server.url)
                page.sign_in_to_settings(ADMIN_USER, ADMIN_PASSWORD)
                start_file_service(page)
            else:
                run(page, server, folder)
            run_shares(page, folder)
        finally:
            page.close()


def start_file_service(page):
    """A save that starts smbd: the stand-in smbstatus then names alice on [public]."""
    page.select('smb_max_protocol').select_by_visible_text('SMB2')
    page.press_save()
    page.wait_dialog('Save these changes?')
    page.confirm()
    page.wait_status('Saved.')


def run_shares(page, folder):
    """The Shares view: its list wide and light, narrow and dark, and the
    confirmations of an addition and of a removal that disconnects alice."""
    viewport(page, 1280, 900)
    page.by_id('nav-shares').click()
    page.until(lambda: '1 (alice)' in page.by_id('shares-table').text, 'alice is not on public')
    shoot(page, folder, 'shares.png')
    page.by_id('shares-add').click()
    page.field_text('share-field-name', 'media')
    page.field_text('share-field-path', f'{SHARES_ROOT}/media')
    page.field_text('share-field-comment', 'Films and music')
    page.by_id('share-field-recycle_bin').send_keys(Keys.SPACE)
    page.by_id('share-save').click()
    body = page.wait_dialog('Add the share media?')
    body.find_element('css selector', 'summary').click()
    shoot(page, folder, 'share-confirmation.png')
    page.cancel()
    page.by_id('share-cancel').click()
    color_scheme(page, 'dark')
    viewport(page, 390, 844)
    page.driver.execute_script('window.scrollTo(0, 0)')
    shoot(page, folder, 'shares-390-dark.png')
    card = page.driver.find_element('css selector', '#shares-cards li[data-share="public"]')
    card.find_element('css selector', 'button.remove').click()
    page.wait_dialog('Remove the share public?')
    shoot(page, folder, 'share-removal-390-dark.png')
    page.cancel()
    color_scheme(page, 'light')
    viewport(page, 1280, 900)


def run(page, server, folder):
    page.open(server.url)
    viewport(page, 1280, 900)
    shoot(page, folder, 'login.png')
    page.sign_in_to_settings(ADMIN_USER, ADMIN_PASSWORD)
    # Nothing runs yet: the banner names the daemons that should.
    page.until(lambda: page.by_id('status-panel').find_elements('css selector', '.start-service'),
               'no banner')
    page.driver.execute_script('window.scrollTo(0, 0)')
    shoot(page, folder, 'stopped-daemon.png')
    # Start the daemons (and with them the clients the stand-in smbstatus reports).
    page.select('smb_max_protocol').select_by_visible_text('SMB2')
    page.press_save()
    page.wait_dialog('Save these changes?')
    page.confirm()
    page.wait_status('Saved.')
    page.until(lambda: '3 clients connected' in page.by_id('status-panel').text, 'no clients')
    height = page.driver.execute_script('return document.documentElement.scrollHeight')
    viewport(page, 1280, height)
    shoot(page, folder, 'settings.png')  # the whole page
    for scheme in ('light', 'dark'):
        color_scheme(page, scheme)
        suffix = '' if scheme == 'light' else '-dark'
        viewport(page, 1280, 900)
        page.driver.execute_script('window.scrollTo(0, 0)')
        shoot(page, folder, f'status-panel{suffix}.png')
        page.driver.execute_script(
            "document.getElementById('day-pictures').scrollIntoView({block: 'center'})")
        shoot(page, folder, f'status-pictures{suffix}.png')
        viewport(page, 390, 844)
        page.driver.execute_script('window.scrollTo(0, 0)')
        shoot(page, folder, f'settings-390{suffix}.png')
    color_scheme(page, 'light')

    # A confirmation that disconnects clients: it starts on Cancel.
    viewport(page, 1280, 900)
    page.select('smb_max_protocol').select_by_visible_text('SMB3')
    page.set_text('workgroup', 'OFFICE')
    page.press_save()
    body = page.wait_dialog('Save these changes?')
    shoot(page, folder, 'confirmation-names-clients.png')
    body.find_element('css selector', 'summary').click()
    shoot(page, folder, 'save-confirmation.png')
    page.cancel()
    page.by_id('undo').click()

    # A refused value above the save bar, on a phone.
    viewport(page, 390, 844)
    page.driver.execute_script('window.scrollTo(0, document.body.scrollHeight)')
    page.set_text('workgroup', 'ENDS\\')
    page.press_save()
    page.wait_status('Not saved')
    time.sleep(0.3)
    shoot(page, folder, 'refused-390.png')
    page.by_id('undo').click()

    # A save that fails with the system's reason (a fixture reply: a full
    # disk), in both schemes.
    viewport(page, 1280, 900)
    # Each line with the meaning the server gives it.
    smb = 'ZEVO.Core.FileServ.SMB'
    log = [{'time': '2027-01-02T17:45:51.000Z', 'line': text, 'meaning': meaning} for text, meaning in (
        (smb + ':476 Failed to set workgroup.',
         {'api': smb, 'number': 476, 'text': 'Failed to set workgroup.',
          'failure': 'writing the workgroup failed'}),
        ('syslib: cannot write /etc/samba/smb.conf: No space left on device',
         {'system': {'action': 'write', 'path': '/etc/samba/smb.conf',
                     'reason': 'No space left on device'}}),
        (smb + ':1160 Request: {"enable_samba":true,"workgroup":"OFFICE"}',
         {'api': smb, 'number': 1160, 'text': 'Request: {"enable_samba":true,"workgroup":"OFFICE"}',
          'request': True}))]
    fake_replies(page, {'/api/call/ZEVO.Core.FileServ.SMB/3/set': {
        'call': 'feed0002', 'body': {'success': False, 'error': {'code': 2002}}},
        '/api/log?call=feed0002': {'body': {'success': True, 'data': {'lines': log}}}})
    page.set_text('workgroup', 'OFFICE')
    page.press_save()
    page.wait_dialog('Save these changes?')
    page.confirm()
    page.wait_status('The appliance could not')
    page.by_id('call-report').find_element('css selector', 'summary').click()
    for scheme in ('light', 'dark'):
        color_scheme(page, scheme)
        page.driver.execute_script(
            "document.getElementById('call-report').scrollIntoView({block: 'center'})")
        shoot(page, folder, 'failed-save-reason.png' if scheme == 'light' else 'failed-save-reason-dark.png')
    color_scheme(page, 'light')
    page.by_id('undo').click()  # nothing unsaved: the reload asks nothing
    page.driver.refresh()
    page.visible('settings-form')

    # Another tab saves; this one marks the field at the next status poll.
    this_tab = page.driver.current_window_handle
    page.driver.switch_to.new_window('tab')
    page.open(server.url)
    page.visible('settings-form')
    page.toggle('enable_msdfs')
    page.press_save()
    page.wait_dialog('Save these changes?')
    page.confirm()
    # DFS root is saved even where a daemon's reload fails.
    page.until(lambda: page.status_text().startswith(('Saved.', 'The appliance could not')), 'no outcome')
    page.driver.close()
    page.driver.switch_to.window(this_tab)
    page.until(lambda: page.driver.find_elements('css selector', '#field-enable_msdfs-elsewhere'),
               'no word of the other save')
    page.driver.execute_script(
        "document.getElementById('field-enable_msdfs').scrollIntoView({block: 'center'})")
    shoot(page, folder, 'saved-elsewhere.png')

    # The clients as cards on a phone; the Log with a preview marked.
    page.by_id('nav-clients').click()
    page.until(lambda: page.driver.find_elements('css selector', '#clients-cards li'), 'no clients')
    viewport(page, 390, 844)
    for scheme in ('light', 'dark'):
        color_scheme(page, scheme)
        shoot(page, folder, 'clients-390.png' if scheme == 'light' else 'clients-390-dark.png')
    color_scheme(page, 'light')
    viewport(page, 1280, 900)
    page.until(lambda: page.by_id('week-pictures').get_attribute('data-samples'), 'no week')
    page.driver.execute_script(
        "document.getElementById('week-pictures').scrollIntoView({block: 'center'})")
    shoot(page, folder, 'clients-week.png')
    page.by_id('nav-log').click()
    page.until(lambda: page.driver.find_elements('css selector', '#log-list li'), 'no log')
    shoot(page, folder, 'log-previews.png')

    # The history and a restore's confirmation.
    page.by_id('nav-history').click()
    page.until(lambda: page.driver.find_elements('css selector', '.history-entry'), 'no history')
    page.driver.find_element('css selector', '.history-entry button.restore').click()
    page.until(lambda: page.by_id('confirm-dialog').is_displayed()
               and page.by_id('dialog-title').text.startswith('Restore'), 'no restore dialog')
    shoot(page, folder, 'history-restore.png')
    page.cancel()


if __name__ == '__main__':
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main(*sys.argv[1:3])
