#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: smb_clean_cache
short_description: Clears the SMB file service's cache databases on a ZEVO appliance
description:
  - Logs in to the appliance's web administration server and runs C(clean_cache) of
    C(ZEVO.Core.FileServ.SMB), which pauses the file-service daemons, removes Samba's
    cache databases and lets the daemons go on.
  - Always reports a change. In check mode nothing is sent and the task reports the
    change it would make.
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
- name: Clear the caches after a change of the domain
  delegate_to: localhost
  zevo.appliance.smb_clean_cache:
    url: "https://{{ inventory_hostname }}:8443"
    user: admin
    password: "{{ zevo_admin_password }}"
'''

RETURN = r'''
code:
  description: The module's error code when the appliance could not clean its caches.
  returned: failed
  type: int
  sample: 2002
reasons:
  description: The lines the appliance logged for the failed call, where the server keeps them.
  returned: failed
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zevo.appliance.plugins.module_utils.zevo_api import (
    connection_argument_spec, run_task)

# clean_cache exists from version 1 on and takes no parameters.
CLEAN_CACHE_VERSION = 1


def clean_cache(client, result):
    client.module_call('clean_cache', version=CLEAN_CACHE_VERSION)
    result['changed'] = True


def main():
    module = AnsibleModule(argument_spec=connection_argument_spec(), supports_check_mode=True)
    if module.check_mode:
        module.exit_json(changed=True)
    run_task(module, clean_cache, changed=False)


if __name__ == '__main__':
    main()
