"""The page holds no copy of the module's log line numbers and reads no
line's text for its meaning: the server says what each line means
(profiles/line_meanings.h). Needs no browser."""

import os
import re
import sys
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.path.join(SOURCE, 'page')


def read(path):
    with open(path, encoding='utf-8') as file:
        return file.read()


def module_lines():
    text = read(os.path.join(SOURCE, 'common', 'log_lines.h'))
    return {name: int(number) for name, number in
            re.findall(r'constexpr int (k\w+) = (\d+);', text)}


def page_scripts():
    for file_name in sorted(os.listdir(PAGE)):
        if file_name.endswith('.js'):
            yield file_name, read(os.path.join(PAGE, file_name))


class LogLinesTest(unittest.TestCase):
    def test_no_line_number_in_the_page(self):
        # A line's number in the module's form ("SMB:1010"), as a table's key
        # ("1010:") or as a table's value ("kName: 1010") is a copy of the
        # server's knowledge (HTTP statuses such as 401 are no line's number).
        numbers = set(module_lines().values())
        self.assertGreater(len(numbers), 40)  # the header was read
        for file_name, text in page_scripts():
            keys = [int(n) for n in re.findall(r'^\s*(\d{3,4}):', text, re.M)]
            values = [int(n) for n in re.findall(r'^\s*k\w+: (\d{3,4}),', text, re.M)]
            with self.subTest(file=file_name):
                self.assertEqual(re.findall(r'SMB:\d{3,4}', text), [])
                self.assertEqual([n for n in keys + values if n in numbers], [])

    def test_no_pattern_reads_a_line(self):
        # The forms of the module's and the system library's lines appear in
        # no pattern of the page.
        for file_name, text in page_scripts():
            with self.subTest(file=file_name):
                self.assertNotRegex(text, r'\\\.SMB:')
                self.assertNotIn('syslib: cannot', text)


if __name__ == '__main__':
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
