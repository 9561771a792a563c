#!/usr/bin/env python
"""The lines of smb_settings' documentation that name each key, from the server's description.

The documentation of C(settings) lists every key of version 3 with its type,
its values and what it does, in the words of the server's own description
(GET /api/describe/ZEVO.Core.FileServ.SMB/3). The integration test holds the
module's text against a live server's description with key_lines(); after a
change of the description, print the new lines to paste with:

  settings_doc.py DESCRIPTION.json
"""

import json
import sys


def _kind(entry):
    if entry.get('values'):
        labels = entry.get('value_labels') or [None] * len(entry['values'])
        return ', '.join('C(%s)' % value + (' or C(%s)' % label if label else '')
                         for value, label in zip(entry['values'], labels))
    facts = [entry['type']]
    if entry.get('numbers_taken'):
        facts.append('a number taken as a boolean')
    if entry.get('one_line'):
        facts.append('one line')
    if entry.get('max_bytes'):
        facts.append('at most %d bytes' % entry['max_bytes'])
    if entry.get('not_blank'):
        facts.append('not blank')
    if entry.get('no_outer_blanks'):
        facts.append('no blank at either end')
    if entry.get('empty_ignored'):
        facts.append('empty changes nothing')
    return ', '.join(facts)


def _partner_rules(description):
    words = {
        # The collection sends the partner along (its wanted value, else
        # its current one), so only the last rule shows to a task.
        'refused': 'sent along with C(%s)',
        'switches_partner_off': 'sent along with C(%s)',
        'ignored': 'sent along with C(%s)',
        'applied_while_partner_on': 'kept only while C(%s) is true',
        'needs_partner_value': 'on needs a C(%s) given or kept',
    }
    rules = {}
    for pair in description.get('together') or []:
        rules.setdefault(pair['key'], []).append(words[pair['alone']] % pair['with'])
    for pair in description.get('ranges') or []:
        rules.setdefault(pair['low'], []).append('never above C(%s)' % pair['high'])
    return rules


def key_lines(description):
    """One documentation line a key, in the description's order."""
    rules = _partner_rules(description)
    lines = []
    for entry in description['keys']:
        name = entry['name']
        if entry.get('read_only'):
            lines.append('C(%s) (%s, reported by smb_info, never set): %s. %s' % (
                name, entry['type'], entry['label'], entry.get('help', '')))
            continue
        notes = list(rules.get(name, []))
        kept = entry.get('kept_while')
        if kept:
            notes.append('kept only while C(%s) is %s, else C(%s)' % (
                kept['key'], ' or '.join('C(%s)' % value for value in kept['values']),
                kept['otherwise']))
        if entry.get('required'):
            notes.append('sent with its current value when not named')
        line = 'C(%s) (%s): %s. %s' % (name, _kind(entry), entry['label'], entry.get('help', ''))
        if notes:
            line += ' (%s.)' % '; '.join(notes)
        lines.append(line.strip())
    return lines


if __name__ == '__main__':
    with open(sys.argv[1]) as file:
        document = json.load(file)
    for text in key_lines(document.get('data', document)):
        print('      - ' + json.dumps(text))
