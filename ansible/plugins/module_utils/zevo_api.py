# -*- coding: utf-8 -*-
"""A client of the appliance's web administration API, shared by the modules.

The server answers every request with JSON: `{"success":true,"data":...}`,
or for its own refusals `{"success":false,"error":{"reason":"..."}}` with an
HTTP status. The module's answers come back with status 200 as the module
gave them: `{"success":false,"error":{"code":2001}}` is a refused value.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

from ansible.module_utils.six.moves import http_cookiejar
from ansible.module_utils.six.moves.urllib.error import HTTPError, URLError
from ansible.module_utils.six.moves.urllib.parse import quote
from ansible.module_utils.basic import env_fallback
from ansible.module_utils.urls import Request

SMB_API = 'ZEVO.Core.FileServ.SMB'
SHARE_API = 'ZEVO.Core.FileServ.SMBShare'
SHARE_VERSION = 1
TIMEOUT = 120  # a set that restarts every daemon may take a while
CLIENT_NAME = 'Ansible (zevo.appliance)'

# The code of a change the appliance refused: it wrote nothing.
REFUSED = 2001

# What the module's error codes mean, for the task's message.
MODULE_CODES = {
    2001: 'the appliance refused a value (invalid input)',
    2002: 'the appliance could not apply the change',
}

KIND_NAMES = {'boolean': 'a boolean', 'integer': 'an integer', 'string': 'a string'}

# A set must always carry this key; it is sent with its current value when
# the task does not name it.
REQUIRED_KEY = 'enable_samba'

# What a key of a pair does when a set carries it without its partner (the
# description's `together`): with these, the key stays as it is unless the
# partner is on, so a task that changes it alone would change it on every run.
NEEDS_PARTNER_ON = ('applied_while_partner_on', 'ignored')


class ApiError(Exception):
    """A request the server or the module refused; `code` is the module's."""

    def __init__(self, message, status=None, code=None, reasons=None):
        super(ApiError, self).__init__(message)
        self.status = status
        self.code = code
        self.reasons = reasons or []


def _decode(raw):
    try:
        return json.loads(raw.decode('utf-8'))
    except (ValueError, UnicodeDecodeError):
        return None


class ZevoClient:
    """A logged-in session with one appliance's server."""

    def __init__(self, url, validate_certs=True, ca_path=None, timeout=TIMEOUT):
        self.url = url.rstrip('/')
        self.csrf_token = None
        self.token = None
        self._settings_version = None  # settings_version(), once asked
        self.request = Request(cookies=http_cookiejar.CookieJar(), validate_certs=validate_certs,
                               ca_path=ca_path, timeout=timeout, follow_redirects='none')

    def _send(self, method, path, body=None):
        """(status, decoded JSON reply, reply headers); raises ApiError when unreachable."""
        # The appliance's history names where each change came from.
        headers = {'X-Zevo-Client': CLIENT_NAME}
        data = None
        if method == 'POST':
            data = b'' if body is None else json.dumps(body).encode('utf-8')
            headers['Content-Type'] = 'application/json'
            if self.csrf_token:
                headers['X-CSRF-Token'] = self.csrf_token
        if self.token:
            headers['Authorization'] = 'Bearer ' + self.token
        try:
            reply = self.request.open(method, self.url + path, data=data, headers=headers)
            return reply.getcode(), _decode(reply.read()), reply.headers
        except HTTPError as error:
            return error.code, _decode(error.read()), error.headers
        except URLError as error:
            raise ApiError('cannot reach %s: %s' % (self.url, error.reason))
        except Exception as error:  # ssl and socket errors come through here too
            raise ApiError('cannot reach %s: %s' % (self.url, error))

    def _data(self, method, path, body=None):
        status, reply, headers = self._send(method, path, body)
        if status != 200 or not isinstance(reply, dict) or reply.get('success') is not True:
            raise refusal(method, path, status, reply)
        return reply.get('data'), headers

    def login(self, user, password):
        status, reply, unused = self._send('POST', '/api/login',
                                           {'user': user, 'password': password})
        if status != 200 or not isinstance(reply, dict) or reply.get('success') is not True:
            reason = None
            if isinstance(reply, dict) and isinstance(reply.get('error'), dict):
                reason = reply['error'].get('reason')
            raise ApiError('login as %s refused (HTTP %s%s)' % (
                user, status, ': ' + reason if reason else ''), status=status)
        if 'csrf_token' not in (reply.get('data') or {}):
            # The appliance asks more than the password (a one-time code).
            raise ApiError('login as %s needs more than a password on %s; give a token instead'
                           % (user, self.url), status=status)
        self.csrf_token = reply['data']['csrf_token']

    def use_token(self, token):
        """Acts with a token for automation instead of a login: no session,
        no CSRF token, and a wrong one never locks a password login."""
        self.token = token

    def logout(self):
        if self.csrf_token:
            try:
                self._send('POST', '/api/logout')
            except ApiError:
                pass
            self.csrf_token = None

    def optional(self, path):
        """The data of a GET that older servers may not have (404: None)."""
        status, reply, unused = self._send('GET', path)
        if status == 200 and isinstance(reply, dict) and reply.get('success') is True:
            return reply.get('data')
        if status == 404:
            return None
        raise ApiError('GET %s answered %s' % (path, status), status=status)

    def call_reasons(self, headers):
        """The log lines of the call whose reply carried these headers."""
        call_id = headers.get('X-Call-Id') if headers is not None else None
        if not call_id:
            return []
        try:
            lines = self.optional('/api/log?call=' + quote(str(call_id), safe=''))
        except ApiError:
            return []
        return log_texts(lines)

    def settings_version(self):
        """The current version of the settings API, as the server's list
        marks it (the highest version with a get), asked once."""
        if self._settings_version is None:
            rows = self._data('GET', '/api/list')[0]
            rows = [row for row in rows or [] if isinstance(row, dict) and row.get('api') == SMB_API]
            current = [row['version'] for row in rows if row.get('current') is True]
            if not current:
                # A server older than the mark: the same rule, on its rows.
                current = [row['version'] for row in rows if row.get('method') == 'get']
            if not current:
                raise ApiError('the server at %s serves no %s' % (self.url, SMB_API))
            self._settings_version = max(current)
        return self._settings_version

    def module_call(self, method, params=None, version=None, api=SMB_API):
        """The module's data; raises ApiError with its code when it refused.
        Without `version`, the current one of the settings API."""
        version = self.settings_version() if version is None else version
        path = '/api/call/%s/%d/%s' % (api, version, method)
        status, reply, headers = self._send('POST', path, params)
        if status != 200 or not isinstance(reply, dict) or not isinstance(reply.get('success'), bool):
            raise refusal('POST', path, status, reply)
        if reply['success']:
            return reply.get('data')
        code = (reply.get('error') or {}).get('code')
        raise module_error(method, code, self.call_reasons(headers))

    def preview_call(self, method, params=None, version=None, api=SMB_API):
        """The preview of a call; raises ApiError with its code when the module refused."""
        version = self.settings_version() if version is None else version
        path = '/api/preview/%s/%d/%s' % (api, version, method)
        data, headers = self._data('POST', path, params)
        answer = data.get('reply') if isinstance(data, dict) else None
        if not isinstance(answer, dict) or answer.get('success') is not True:
            code = (answer.get('error') or {}).get('code') if isinstance(answer, dict) else None
            reasons = log_texts(data.get('log') if isinstance(data, dict) else None)
            raise module_error(method, code, reasons or self.call_reasons(headers))
        return data

    def serves(self, api):
        """Whether the server's /api/list names `api` (True when it has no list)."""
        rows = self.optional('/api/list')
        if not isinstance(rows, list):
            return True
        return any(isinstance(row, dict) and row.get('api') == api for row in rows)

    def describe(self, version=None):
        """The server's description of the keys of that version (KeyRules)."""
        version = self.settings_version() if version is None else version
        path = '/api/describe/%s/%d' % (SMB_API, version)
        description = self.optional(path)
        if description is None:
            raise ApiError('the server describes no keys of %s version %d (GET %s answered 404): '
                           'it is older than this collection' % (SMB_API, version, path))
        return keys_of_description(description)


def log_texts(lines):
    """The text of each log line of an /api/log or preview answer."""
    if isinstance(lines, dict):
        lines = lines.get('lines', lines.get('entries'))
    texts = []
    for line in lines or []:
        if isinstance(line, dict):
            line = line.get('line', line.get('text', line.get('message')))
        if isinstance(line, str):
            texts.append(line)
    return texts


def refusal(method, path, status, reply):
    """The server's own refusal of a request, with its reason when it gave one."""
    reason = None
    if isinstance(reply, dict) and isinstance(reply.get('error'), dict):
        reason = reply['error'].get('reason')
    return ApiError('%s %s answered %s%s' % (method, path, status, ': ' + reason if reason else ''),
                    status=status)


def module_error(method, code, reasons):
    meaning = MODULE_CODES.get(code, 'the call failed')
    message = '%s: %s (code %s)' % (method, meaning, code)
    if reasons:
        message += ': ' + '; '.join(reasons)
    return ApiError(message, code=code, reasons=reasons)


class KeyRules:
    """What a description says of the keys a set may carry.

    keys: name -> the key's entry (read-only keys left out); together:
    (key, partner) pairs a set sends along; ranges: (low, high, code) of
    integer keys whose values must keep low <= high; needs_partner_on:
    (key, partner) pairs whose key the appliance takes only while the
    partner is on.
    """

    def __init__(self, keys, together, ranges, needs_partner_on=None):
        self.keys = keys
        self.together = together
        self.ranges = ranges
        self.needs_partner_on = needs_partner_on or []


def keys_of_description(description):
    """The KeyRules of a description of the API's keys; ApiError when it has none."""
    if not isinstance(description, dict) or not isinstance(description.get('keys'), list):
        raise ApiError('the server\'s description of the keys is not one this collection reads')
    keys = {}
    for entry in description['keys']:
        if isinstance(entry, dict) and 'name' in entry and not entry.get('read_only'):
            keys[entry['name']] = entry
    together = []
    needs_partner_on = []
    for pair in description.get('together') or []:
        if isinstance(pair, dict):
            together.append((pair.get('key'), pair.get('with')))
            if pair.get('alone') in NEEDS_PARTNER_ON:
                needs_partner_on.append((pair.get('key'), pair.get('with')))
    ranges = []
    for pair in description.get('ranges') or []:
        if isinstance(pair, dict):
            ranges.append((pair.get('low'), pair.get('high'), pair.get('refused_with')))
    return KeyRules(keys, together, ranges, needs_partner_on)


def _label_key(text):
    return ' '.join(text.lower().split())


def named_values(settings, keys):
    """The settings with each value given by its label (C(SMB2)) replaced by its number.

    Integer keys whose description names its values take the name as well as
    the number, in any case and spacing; a string of digits is taken as the
    number. Other values are left as they are for check_settings to judge.
    """
    result = dict(settings)
    for name, value in settings.items():
        rule = keys.get(name) or {}
        values, labels = rule.get('values'), rule.get('value_labels')
        if rule.get('type') != 'integer' or not isinstance(value, str) or not values:
            continue
        if value.strip().isdigit() and int(value) in values:
            result[name] = int(value)
        elif isinstance(labels, list):
            by_label = dict((_label_key(label), number) for label, number in zip(labels, values))
            result[name] = by_label.get(_label_key(value), value)
    return result


def _type_ok(value, rule):
    kind = rule.get('type')
    if kind == 'boolean':
        # Some switches take numbers too, as booleans (non-zero is on).
        numbers = rule.get('numbers_taken') and isinstance(value, (int, float))
        return isinstance(value, bool) or bool(numbers)
    if kind == 'integer':
        # A name that named_values did not know is judged against the values.
        named = isinstance(value, str) and bool(rule.get('value_labels'))
        return named or isinstance(value, int) and not isinstance(value, bool)
    if kind == 'string':
        return isinstance(value, str)
    return True


def allowed_text(rule):
    """The values of an integer key, with their names where the description gives them."""
    labels = rule.get('value_labels') or []
    return ', '.join('%s (%s)' % (value, label) if label else str(value)
                     for value, label in zip(rule['values'], labels + [None] * len(rule['values'])))


def _shown(name, value, given):
    """A value as the task gave it: a protocol named SMB2 in the task is SMB2 in a message."""
    if isinstance(given, dict) and isinstance(given.get(name), str):
        return given[name]
    return value


def check_ranges(current, request, ranges, given=None):
    """The problems of a planned set against the ranges: each side as the set leaves it.

    `given`: the task's settings, whose names for values the messages echo.
    """
    problems = []
    for low, high, code in ranges:
        if low not in request and high not in request:
            continue
        after = dict(current, **request)
        if isinstance(after.get(low), int) and isinstance(after.get(high), int) and \
                after[low] > after[high]:
            problems.append('%s (%s) must not be above %s (%s); the appliance refuses it with %s' % (
                low, _shown(low, after[low], given), high, _shown(high, after[high], given), code))
    return problems


def check_partners(current, desired, rules, given=None):
    """The problems of keys the appliance keeps only while another key allows them.

    A task that changes such a key while the set leaves its partner off would
    send the change on every run, and the appliance would keep none of it:
    the task must name the partner's value too.
    """
    problems = []
    after = dict(current, **desired)

    def changes(name):
        return name in desired and current.get(name) != desired[name]

    for key, partner in rules.needs_partner_on:
        if changes(key) and after.get(partner) is not True:
            problems.append('%s is taken only while %s is true (it is %s): set %s: true in the '
                            'same task' % (key, partner, json.dumps(after.get(partner)), partner))
    for key in sorted(rules.keys):
        kept = rules.keys[key].get('kept_while')
        if not isinstance(kept, dict) or not changes(key) or desired[key] == kept.get('otherwise'):
            continue
        partner, values = kept.get('key'), kept.get('values') or []
        if after.get(partner) not in values:
            problems.append('%s %s is kept only while %s is %s (it is %s): set %s in the same '
                            'task' % (key, _shown(key, desired[key], given), partner,
                                      ' or '.join(_value_text(partner, v, rules) for v in values),
                                      _shown(partner, after.get(partner), given), partner))
    return problems


def _value_text(name, value, rules):
    """A value of an integer key with its name where the description gives one: 3 (SMB3)."""
    rule = rules.keys.get(name) or {}
    values, labels = rule.get('values') or [], rule.get('value_labels') or []
    if value in values and len(labels) == len(values):
        return '%s (%s)' % (json.dumps(value), labels[values.index(value)])
    return json.dumps(value)


# The blanks the appliance counts (and Samba trims): space, tab, vertical tab, form feed.
BLANKS = ' \t\v\f'


def _string_problems(name, value, rule):
    problems = []
    limit = rule.get('max_bytes')
    if limit is not None and len(value.encode('utf-8')) > limit:
        problems.append('%s is longer than %d bytes' % (name, limit))
    # Samba would join the next line to one that ends in a backslash.
    if rule.get('one_line') and (any(c in value for c in '\r\n\0') or
                                 value.rstrip(BLANKS).endswith('\\')):
        problems.append('%s must be one line, not ending in a backslash' % name)
    if rule.get('not_blank') and not value.strip(BLANKS):
        problems.append('%s must not be empty or blank' % name)
    elif rule.get('no_outer_blanks') and value != value.strip(BLANKS):
        problems.append('%s must not begin or end with a blank' % name)
    return problems


def check_settings(settings, keys):
    """The problems of a settings dictionary against the API's keys, one text each."""
    problems = []
    for name in sorted(settings):
        value = settings[name]
        rule = keys.get(name)
        if rule is None:
            problems.append('unknown key %s (known: %s)' % (name, ', '.join(sorted(keys))))
        elif not _type_ok(value, rule):
            kind = rule.get('type')
            problems.append('%s must be %s, not %r' % (name, KIND_NAMES.get(kind, kind), value))
        elif rule.get('available') is False and value:
            # The appliance's Samba cannot do it: on would be refused.
            problems.append('%s cannot be turned on: %s' % (name, rule.get('why', 'not available')))
        elif rule.get('values') and value not in rule['values']:
            problems.append('%s must be one of %s, not %r' % (name, allowed_text(rule), value))
        elif rule.get('type') == 'string':
            problems += _string_problems(name, value, rule)
    return problems


def plan_set(current, desired, together):
    """(request, changes): the set that brings `current` to `desired`.

    changes maps each differing key to (before, after); the request carries
    those keys, the keys the module takes only together with them (with
    their desired value, else the current one) and enable_samba. No change:
    ({}, {}).
    """
    changes = {}
    for name in sorted(desired):
        if current.get(name) != desired[name]:
            changes[name] = (current.get(name), desired[name])
    if not changes:
        return {}, {}
    request = dict((name, after) for name, (unused, after) in changes.items())
    for first, second in together:
        if first in request and second not in request:
            request[second] = desired.get(second, current.get(second))
    if REQUIRED_KEY not in request:
        request[REQUIRED_KEY] = desired.get(REQUIRED_KEY, current.get(REQUIRED_KEY))
    return request, changes


def settings_diff(changes):
    """Ansible's before/after diff of the changed settings."""
    before = ''.join('%s: %s\n' % (name, json.dumps(old)) for name, (old, unused) in
                     sorted(changes.items()))
    after = ''.join('%s: %s\n' % (name, json.dumps(new)) for name, (unused, new) in
                    sorted(changes.items()))
    return {'before': before, 'after': after,
            'before_header': 'settings (now)', 'after_header': 'settings (wanted)'}


def preview_diffs(preview):
    """One Ansible diff a changed file, from a preview's unified diffs."""
    diffs = []
    for change in (preview or {}).get('files') or []:
        text = change.get('diff')
        if text is None:
            text = '%s changes (its contents are not shown)\n' % change.get('path')
        diffs.append({'prepared': text})
    return diffs


def disconnect_warning(preview, status=None):
    """A warning text when the previewed change would disconnect clients."""
    if (preview or {}).get('clients') != 'disconnected':
        return None
    warning = 'applying this change restarts the file service: connected clients are disconnected'
    clients = None
    if isinstance(status, dict) and isinstance(status.get('clients'), dict):
        clients = status['clients'].get('sessions')
    if isinstance(clients, list):
        warning += ' (%d connected now)' % len(clients)
    return warning


def apply_change(client, module, result, method, request, warning_of, **call):
    """Sends `method` with `request` to the appliance, or previews it in check
    mode (its clients, services and files in `result`, its diffs added to
    `result['diff']` with --diff, and warning_of(preview, status)'s text, if
    any, as the task's warning). `call` holds module_call's version and api.
    A refused change (2001) wrote nothing: changed stays false."""
    if not module.check_mode:
        try:
            client.module_call(method, request, **call)
        except ApiError as error:
            result['changed'] = error.code != REFUSED
            raise
        result['changed'] = True
        return
    preview = client.preview_call(method, request, **call)
    result.update(changed=True, clients=preview.get('clients'),
                  services=preview.get('services', []), files=preview.get('files', []))
    if module._diff:
        result['diff'].extend(preview_diffs(preview))
    warning = warning_of(preview, client.optional('/api/status'))
    if warning:
        module.warn(warning)


def connection_argument_spec():
    """The options every module takes to reach an appliance."""
    return dict(
        url=dict(type='str', required=True, fallback=(env_fallback, ['ZEVO_URL'])),
        user=dict(type='str', fallback=(env_fallback, ['ZEVO_USER'])),
        password=dict(type='str', no_log=True, fallback=(env_fallback, ['ZEVO_PASSWORD'])),
        token=dict(type='str', no_log=True, fallback=(env_fallback, ['ZEVO_TOKEN'])),
        validate_certs=dict(type='bool', default=True),
        ca_path=dict(type='path'),
    )


def connect(module):
    """A client logged in with the module's options; fails the task when it cannot."""
    params = module.params
    client = ZevoClient(params['url'], validate_certs=params['validate_certs'],
                        ca_path=params['ca_path'])
    if params.get('token'):
        client.use_token(params['token'])
        return client
    if not params.get('user') or not params.get('password'):
        module.fail_json(msg='give token (or ZEVO_TOKEN), or user and password '
                             '(or ZEVO_USER and ZEVO_PASSWORD)')
    try:
        client.login(params['user'], params['password'])
    except ApiError as error:
        module.fail_json(msg=str(error), status=error.status)
    return client


def run_task(module, work, **result):
    """Logs in, runs work(client, result) and ends the task with the result.

    An ApiError fails the task with the module's code and reasons; the
    session is logged out either way.
    """
    client = connect(module)
    try:
        work(client, result)
    except ApiError as error:
        client.logout()
        module.fail_json(msg=str(error), code=error.code, reasons=error.reasons,
                         status=error.status, **result)
    client.logout()
    module.exit_json(**result)
