#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: smb_share
short_description: Keeps one shared folder of a ZEVO appliance
description:
  - Logs in to the appliance's web administration server, lists its shared folders
    (C(list) of C(ZEVO.Core.FileServ.SMBShare) version 1) and, with C(state=present),
    creates the share or sends a C(set) of only the fields that differ; with
    C(state=absent) it removes the share when it exists. A second run changes nothing.
  - Share names compare without case, as Samba's do. Parameters of the share that the API
    does not model, and the rest of the appliance's configuration, are kept as they are.
  - In check mode the change is previewed on the appliance, which runs it on a throw-away
    copy of its files; with C(--diff) the task shows the fields that change and the lines of
    the configuration file that would change.
version_added: 1.0.0
author:
  - ZEVO maintainers
extends_documentation_fragment:
  - zevo.appliance.connection
options:
  name:
    description: The share's name, as clients see it (at most 80 characters).
    type: str
    required: true
  state:
    description: Whether the share exists.
    type: str
    choices: [present, absent]
    default: present
  path:
    description: The folder shared, an existing absolute path; required to create the share.
    type: str
  comment:
    description: The description clients see beside the name.
    type: str
  read_only:
    description: Clients may only read (users in C(write_list) may still write).
    type: bool
  guest_ok:
    description: Clients without an account may connect as the guest.
    type: bool
  browseable:
    description: The share shows in the list of the server's shares.
    type: bool
  valid_users:
    description: The only users (and C(@group)s) who may connect; empty for everyone.
    type: list
    elements: str
  write_list:
    description: Users (and C(@group)s) who may write even when the share is read-only.
    type: list
    elements: str
  recycle_bin:
    description: Deleted files are kept in the share's C(.recycle) folder.
    type: bool
  audit:
    description: File changes in the share are written to the appliance's system log.
    type: bool
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
notes:
  - The order of the names in C(valid_users) and C(write_list) does not count.
  - A request the appliance refuses (code 2001) wrote nothing and reports C(changed=false); the
    reasons name the field.
  - "The modules talk to the appliance's web administration server over HTTPS, so they run on
    the controller, C(delegate_to: localhost) (or C(connection: local))."
'''

EXAMPLES = r'''
- name: The team's folder, for the team alone, with a recycle bin
  delegate_to: localhost
  zevo.appliance.smb_share:
    url: "https://{{ inventory_hostname }}:8443"
    user: admin
    password: "{{ zevo_admin_password }}"
    name: team
    path: /srv/team
    read_only: false
    valid_users: ["@team"]
    recycle_bin: true

- name: No share named old
  delegate_to: localhost
  zevo.appliance.smb_share:
    url: "https://{{ inventory_hostname }}:8443"
    token: "{{ zevo_token }}"
    name: old
    state: absent
'''

RETURN = r'''
share:
  description: The share as the appliance listed it before the task, null when there was none.
  returned: always
  type: dict
  sample: {"name": "team", "path": "/srv/team", "read_only": false, "other": {}}
changes:
  description: Each field that differed, with its value before and the value sent.
  returned: always
  type: dict
  sample: {"comment": {"before": "", "after": "Team files"}}
request:
  description: The method and parameters sent (or previewed in check mode).
  returned: changed
  type: dict
  sample: {"method": "set", "params": {"name": "team", "comment": "Team files"}}
files:
  description: The configuration files the change would write, each with its unified diff.
  returned: in check mode, when changed
  type: list
  elements: dict
services:
  description: The service actions the change asks for, in order (a reload of the file
    service; a remove also closes the share's connections).
  returned: in check mode, when changed
  type: list
  elements: dict
  sample: [{"action": "reload", "service": "samba"}, {"action": "close-share", "service": "samba", "share": "team"}]
clients:
  description: C(disconnected) when the change closes the connections to the share (a
    remove), C(kept) otherwise; the task then warns with the number connected now.
  returned: in check mode, when changed
  type: str
  sample: disconnected
code:
  description: The module's error code when the appliance refused (2001) or could not apply
    (2002) the change.
  returned: failed
  type: int
reasons:
  description: The lines the appliance logged for the failed call, where the server keeps them.
  returned: failed
  type: list
  elements: str
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zevo.appliance.plugins.module_utils.zevo_api import (
    SHARE_API, SHARE_VERSION, ApiError, apply_change, connection_argument_spec, run_task)

FIELDS = dict(
    path=dict(type='str'), comment=dict(type='str'), read_only=dict(type='bool'),
    guest_ok=dict(type='bool'), browseable=dict(type='bool'),
    valid_users=dict(type='list', elements='str'), write_list=dict(type='list', elements='str'),
    recycle_bin=dict(type='bool'), audit=dict(type='bool'),
)
NAME_LISTS = ('valid_users', 'write_list')


def find_share(shares, name):
    """The listed share of that name (compared without case), or None."""
    for share in shares:
        if isinstance(share, dict) and str(share.get('name', '')).lower() == name.lower():
            return share
    return None


def same(field, current, wanted):
    if field in NAME_LISTS:
        return sorted(current or []) == sorted(wanted)
    return current == wanted


def plan(params, share):
    """(method, request, changes) for the task, or (None, None, {}) when nothing differs."""
    name = params['name']
    if params['state'] == 'absent':
        if share is None:
            return None, None, {}
        return 'remove', {'name': share['name']}, {'share': {'before': share['name'], 'after': None}}
    wanted = dict((field, params[field]) for field in FIELDS if params[field] is not None)
    if share is None:
        changes = dict((field, {'before': None, 'after': value}) for field, value in wanted.items())
        return 'set', dict(wanted, name=name), changes
    changes = dict((field, {'before': share.get(field), 'after': value})
                   for field, value in wanted.items() if not same(field, share.get(field), value))
    if not changes:
        return None, None, {}
    request = dict((field, change['after']) for field, change in changes.items())
    request['name'] = share['name']
    return 'set', request, changes


def close_warning(preview, status=None):
    """A warning text when the previewed change closes a share's connections."""
    closed = [action.get('share') for action in (preview or {}).get('services') or []
              if isinstance(action, dict) and action.get('action') == 'close-share']
    if not closed:
        return None
    warning = 'applying this change closes the connections to share %s' % ', '.join(closed)
    clients = (status or {}).get('clients') if isinstance(status, dict) else None
    if isinstance(clients, dict) and isinstance(clients.get('shares'), list):
        names = [name.lower() for name in closed]
        count = len([tcon for tcon in clients['shares'] if isinstance(tcon, dict)
                     and str(tcon.get('share', '')).lower() in names])
        warning += ' (%d connected now)' % count
    return warning


def fields_diff(changes):
    def side(which):
        return ''.join('%s: %s\n' % (field, json.dumps(change[which], sort_keys=True))
                       for field, change in sorted(changes.items()))
    return {'before': side('before'), 'after': side('after'),
            'before_header': 'share (now)', 'after_header': 'share (wanted)'}


def keep_share(module):
    params = module.params

    def work(client, result):
        listed = client.module_call('list', version=SHARE_VERSION, api=SHARE_API) or {}
        share = find_share(listed.get('shares') or [], params['name'])
        result['share'] = share
        if params['state'] == 'present' and share is None and params['path'] is None:
            raise ApiError('share %s does not exist: give its path to create it' % params['name'])
        method, request, changes = plan(params, share)
        result['changes'] = changes
        if method is None:
            return
        result['request'] = {'method': method, 'params': request}
        if module._diff:
            result['diff'] = [fields_diff(changes)]
        apply_change(client, module, result, method, request, close_warning,
                     version=SHARE_VERSION, api=SHARE_API)

    return work


def main():
    argument_spec = connection_argument_spec()
    argument_spec.update(name=dict(type='str', required=True),
                         state=dict(type='str', choices=['present', 'absent'], default='present'),
                         **FIELDS)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    run_task(module, keep_share(module), changed=False, changes={})


if __name__ == '__main__':
    main()
