"""The numbers of the module's log lines that the page reacts to
(page/log-lines.js) are those of common/log_lines.h, name for name, and the
page uses no name that the table lacks. Needs no browser."""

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


def page_table():
    text = read(os.path.join(PAGE, 'log-lines.js'))
    table = re.search(r'export const kLine = \{(.*?)\n\};', text, re.S).group(1)
    entries = re.findall(r'^\s*(k\w+): (\d+),', table, re.M)
    # Every entry is one of those read: none hides in another shape.
    lines = [line for line in table.splitlines() if line.strip() and not line.strip().startswith('//')]
    assert len(entries) == len(lines), lines
    return {name: int(number) for name, number in entries}


class LogLinesTest(unittest.TestCase):
    def test_the_page_table_matches_the_module(self):
        module = module_lines()
        self.assertGreater(len(module), 40)  # the header was read
        for name, number in page_table().items():
            with self.subTest(name=name):
                self.assertIn(name, module, 'not a line of common/log_lines.h')
                self.assertEqual(number, module[name])

    def test_every_name_the_page_uses_is_in_its_table(self):
        table = page_table()
        for file_name in sorted(os.listdir(PAGE)):
            if not file_name.endswith('.js'):
                continue
            for name in re.findall(r'kLine\.(\w+)', read(os.path.join(PAGE, file_name))):
                with self.subTest(file=file_name, name=name):
                    self.assertIn(name, table)

    def test_no_line_number_outside_the_table(self):
        # A line's number in the module's form ("SMB:1010") or as a table's
        # key ("1010:") anywhere else in the page is a copy that nothing
        # checks (HTTP statuses such as 401 are no line's number).
        numbers = set(module_lines().values())
        for file_name in sorted(os.listdir(PAGE)):
            if not file_name.endswith('.js') or file_name == 'log-lines.js':
                continue
            text = read(os.path.join(PAGE, file_name))
            keys = [int(n) for n in re.findall(r'^\s*(\d{3,4}):', text, re.M)]
            with self.subTest(file=file_name):
                self.assertEqual(re.findall(r'SMB:\d{3,4}', text), [])
                self.assertEqual([n for n in keys if n in numbers], [])


if __name__ == '__main__':
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
