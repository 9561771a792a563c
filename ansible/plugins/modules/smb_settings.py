#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: smb_settings
short_description: Keeps the SMB settings of a ZEVO appliance
description:
  - Logs in to the appliance's web administration server, reads the SMB settings
    (version 3 of C(ZEVO.Core.FileServ.SMB)) and sends a C(set) of only the keys whose
    values differ from C(settings), together with the keys the appliance takes only
    along with them. A second run with the same settings changes nothing.
  - Every key is checked against the server's description of the API's keys (or,
    from a server that has none, the collection's own table of version 3) before
    anything is sent; an unknown key or a value of the wrong type fails the task.
  - In check mode the change is previewed on the appliance instead, which runs it on a
    throw-away copy of its files; with C(--diff) the task shows the lines of each
    configuration file that would change and the daemons that would be acted on.
version_added: 1.0.0
author:
  - ZEVO maintainers
extends_documentation_fragment:
  - zevo.appliance.connection
options:
  settings:
    description:
      - The version-3 settings wanted, as key and value, for example
        C(workgroup), C(smb_min_protocol) or C(enable_vetofile). Keys not named stay as they are.
      - The keys C(offline_files_support) and C(enable_adserver) are facts, never set.
    type: dict
    required: true
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
notes:
  - The patterns of blocked names (C(vetofile)) are kept only while C(enable_vetofile) is
    true, and links that leave the share (C(enable_widelink)) only while C(enable_symlink) is
    true, so a task that sets one without the other reports a change on every run.
'''

EXAMPLES = r'''
- name: One workgroup and SMB2 or newer on every appliance
  zevo.appliance.smb_settings:
    url: "https://{{ inventory_hostname }}:8443"
    user: admin
    password: "{{ zevo_admin_password }}"
    ca_path: "certs/{{ inventory_hostname }}.pem"
    settings:
      workgroup: OFFICE
      smb_min_protocol: 1
      smb_max_protocol: 3
      enable_vetofile: true
      vetofile: /*.tmp/Thumbs.db/
'''

RETURN = r'''
changes:
  description: Each setting that differed, with its value before and the value sent.
  returned: always
  type: dict
  sample: {"workgroup": {"before": "WORKGROUP", "after": "OFFICE"}}
request:
  description: The parameters of the C(set) sent (or previewed in check mode).
  returned: changed
  type: dict
  sample: {"enable_samba": true, "workgroup": "OFFICE"}
clients:
  description: C(disconnected) when the change restarts the file service, C(kept) when
    connected clients keep their sessions.
  returned: in check mode, when changed
  type: str
  sample: disconnected
services:
  description: The service actions the change asks for, in order.
  returned: in check mode, when changed
  type: list
  elements: dict
  sample: [{"action": "restart", "service": "samba"}]
files:
  description: The configuration files the change would write, each with its unified diff.
  returned: in check mode, when changed
  type: list
  elements: dict
  sample: [{"path": "/etc/samba/smb.conf", "diff": "--- /etc/samba/smb.conf ..."}]
code:
  description: The module's error code when the appliance refused (2001) or could not
    apply (2002) the change.
  returned: failed
  type: int
  sample: 2001
reasons:
  description: The lines the appliance logged for the failed call, where the server keeps them.
  returned: failed
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zevo.appliance.plugins.module_utils.zevo_api import (
    ApiError, check_settings, connect, connection_argument_spec, disconnect_warning, fail,
    plan_set, preview_diffs, settings_diff)


def main():
    argument_spec = connection_argument_spec()
    argument_spec.update(settings=dict(type='dict', required=True))
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    desired = module.params['settings']

    client = connect(module)
    result = dict(changed=False, changes={})
    try:
        keys, together = client.describe()
        problems = check_settings(desired, keys)
        if problems:
            client.logout()
            module.fail_json(msg='settings refused before anything was sent: ' +
                             '; '.join(problems), problems=problems)
        current = client.module_call('get')
        request, changes = plan_set(current, desired, together)
        result['changes'] = dict((name, {'before': before, 'after': after})
                                 for name, (before, after) in changes.items())
        if not changes:
            client.logout()
            module.exit_json(**result)
        result.update(changed=True, request=request)
        if module._diff:
            result['diff'] = [settings_diff(changes)]
        if module.check_mode:
            preview = client.preview_call('set', request)
            result.update(clients=preview.get('clients'), services=preview.get('services', []),
                          files=preview.get('files', []))
            if module._diff:
                result['diff'].extend(preview_diffs(preview))
            status = client.optional('/api/status')
            warning = disconnect_warning(preview, status)
            if warning:
                module.warn(warning)
        else:
            client.module_call('set', request)
    except ApiError as error:
        fail(module, client, error, **result)
    client.logout()
    module.exit_json(**result)


if __name__ == '__main__':
    main()
