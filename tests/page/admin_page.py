"""Debian's Chromium, headless, driven through chromedriver, and the
administration page as an administrator uses it. Every wait is explicit."""

import os

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as visible
from selenium.webdriver.support.ui import Select, WebDriverWait

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
# Generous: a loaded CI machine with two cores.
WAIT_SECONDS = 30


def browser_missing():
    """Why the browser tests cannot run here, or '' when they can."""
    for program in (CHROMIUM, CHROMEDRIVER):
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            return f'{program} is not installed (Debian packages chromium, chromium-driver)'
    return ''


class AdminPage:
    def __init__(self, width=1280, height=1000):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage',
                         '--disable-gpu', '--no-first-run', '--disable-extensions',
                         f'--window-size={width},{height}'):
            options.add_argument(argument)
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.wait = WebDriverWait(self.driver, WAIT_SECONDS)

    def close(self):
        self.driver.quit()

    # Finding things.
    def by_id(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def field(self, key):
        return self.by_id(f'field-{key}')

    def visible(self, element_id):
        return self.wait.until(visible.visibility_of_element_located((By.ID, element_id)))

    def until(self, condition, message):
        try:
            return self.wait.until(lambda driver: condition(), message)
        except TimeoutException as timeout:
            raise AssertionError(f'{message}; status: {self.status_text()!r}') from timeout

    def status_text(self):
        try:
            return self.by_id('status').text
        except Exception:  # the page may not have loaded at all
            return ''

    def script_errors(self):
        return [entry for entry in self.driver.get_log('browser')
                if entry['level'] == 'SEVERE' and 'Failed to load resource' not in entry['message']]

    # Signing in and out.
    def open(self, url):
        self.driver.get(url + '/')
        self.until(lambda: self.by_id('login-view').is_displayed()
                   or self.by_id('settings-view').is_displayed(), 'the page shows no view')

    def sign_in(self, user, password):
        self.visible('login-user')
        self.field_text('login-user', user)
        self.field_text('login-password', password + Keys.ENTER)

    def sign_in_to_settings(self, user, password):
        self.sign_in(user, password)
        self.visible('settings-form')
        self.until(lambda: self.field('workgroup').get_attribute('value') != '',
                   'the settings were not filled')

    def field_text(self, element_id, text):
        element = self.by_id(element_id)
        element.clear()
        element.send_keys(text)

    def login_message(self):
        message = self.visible('login-message')
        self.until(lambda: message.text not in ('', 'Signing in…'), 'no login outcome')
        return message.text

    # Reading and changing settings.
    def switch_on(self, key):
        return self.field(key).is_selected()

    def toggle(self, key):
        self.field(key).send_keys(Keys.SPACE)

    def select(self, key):
        return Select(self.field(key))

    def set_text(self, key, text):
        self.field_text(f'field-{key}', text)

    def save_enabled(self):
        return self.by_id('save').is_enabled()

    def press_save(self):
        self.by_id('save').click()

    def wait_dialog(self, title):
        self.until(lambda: self.by_id('confirm-dialog').is_displayed()
                   and self.by_id('dialog-title').text == title, f'no dialog "{title}"')
        return self.by_id('dialog-body')

    def confirm(self):
        self.by_id('dialog-confirm').click()

    def cancel(self):
        self.by_id('dialog-cancel').click()
        self.until(lambda: not self.by_id('confirm-dialog').is_displayed(), 'the dialog stays open')

    def wait_status(self, start):
        self.until(lambda: self.status_text().startswith(start), f'no status "{start}…"')
        return self.status_text()

    def screenshot(self, path, whole_page=True):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if whole_page:  # the window made as tall as the content
            height = self.driver.execute_script('return document.documentElement.scrollHeight')
            width = self.driver.get_window_size()['width']
            self.driver.set_window_size(width, height + 120)
        self.driver.save_screenshot(path)
        return path

