#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: smb_info
short_description: Reads the SMB settings and service status of a ZEVO appliance
description:
  - Logs in to the appliance's web administration server and returns its SMB settings
    (C(get) of the current version of C(ZEVO.Core.FileServ.SMB), 3 today), its shared folders
    (C(list) of C(ZEVO.Core.FileServ.SMBShare) version 1) and, from a server that reports it,
    the state of its file-service daemons and connected clients. Changes nothing.
  - A server that does not serve one of the two APIs (its C(/api/list) does not name it)
    leaves that part out.
version_added: 1.0.0
author:
  - ZEVO maintainers
extends_documentation_fragment:
  - zevo.appliance.connection
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: Read each appliance's settings
  delegate_to: localhost
  zevo.appliance.smb_info:
    url: "https://{{ inventory_hostname }}:8443"
    user: admin
    password: "{{ zevo_admin_password }}"
  register: smb

- name: Show the workgroup
  ansible.builtin.debug:
    msg: "{{ smb.settings.workgroup }}"
'''

RETURN = r'''
settings:
  description: The version-3 settings document, as the appliance's C(get) returns it.
  returned: when the server serves the SMB settings API
  type: dict
  sample: {"enable_samba": true, "workgroup": "WORKGROUP", "smb_max_protocol": 3}
shares:
  description: Every shared folder of the appliance's C(smb.conf) in file order, those
    written by hand included, each with C(other) for the parameters the API does not model.
  returned: when the server serves the shared-folders API
  type: list
  elements: dict
  sample: [{"name": "public", "path": "/srv/public", "read_only": false, "other": {}}]
status:
  description: The daemons of the file service (enabled, running, since when) and the
    connected clients, as the server's status reports them.
  returned: when the server reports its status
  type: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zevo.appliance.plugins.module_utils.zevo_api import (
    SHARE_API, SHARE_VERSION, SMB_API, connection_argument_spec, run_task)


def read_settings_and_status(client, result):
    if client.serves(SMB_API):
        result['settings'] = client.module_call('get')
    if client.serves(SHARE_API):
        listed = client.module_call('list', version=SHARE_VERSION, api=SHARE_API) or {}
        result['shares'] = listed.get('shares', [])
    status = client.optional('/api/status')
    if status is not None:
        result['status'] = status


def main():
    module = AnsibleModule(argument_spec=connection_argument_spec(), supports_check_mode=True)
    run_task(module, read_settings_and_status, changed=False)


if __name__ == '__main__':
    main()
