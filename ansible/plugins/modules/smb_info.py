#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: smb_info
short_description: Reads the SMB settings and service status of a ZEVO appliance
description:
  - Logs in to the appliance's web administration server and returns its SMB settings
    (C(get) of the current version of C(ZEVO.Core.FileServ.SMB), 3 today) and, from a server that reports it,
    the state of its file-service daemons and connected clients. Changes nothing.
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
  returned: always
  type: dict
  sample: {"enable_samba": true, "workgroup": "WORKGROUP", "smb_max_protocol": 3}
status:
  description: The daemons of the file service (enabled, running, since when) and the
    connected clients, as the server's status reports them.
  returned: when the server reports its status
  type: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zevo.appliance.plugins.module_utils.zevo_api import (
    connection_argument_spec, run_task)


def read_settings_and_status(client, result):
    result['settings'] = client.module_call('get')
    status = client.optional('/api/status')
    if status is not None:
        result['status'] = status


def main():
    module = AnsibleModule(argument_spec=connection_argument_spec(), supports_check_mode=True)
    run_task(module, read_settings_and_status, changed=False)


if __name__ == '__main__':
    main()
