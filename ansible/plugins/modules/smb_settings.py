#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: smb_settings
short_description: Keeps the SMB settings of a ZEVO appliance
description:
  - Logs in to the appliance's web administration server, reads the SMB settings
    (the current version of C(ZEVO.Core.FileServ.SMB), 3 today) and sends a C(set) of only the keys whose
    values differ from C(settings), together with the keys the appliance takes only
    along with them. A second run with the same settings changes nothing.
  - Every key is checked against the server's description of the API's keys before
    anything is sent; an unknown key, a value of the wrong type or outside its values,
    or a range the appliance would refuse fails the task with C(changed=false).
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
      - The version-3 settings wanted, as key and value. Keys not named stay as they are.
      - A key whose values have names takes the name (in any case) as well as the number,
        C(SMB3) or C(3) for C(smb_max_protocol) for example.
      - Every key is checked against the server's description of its current version before anything
        is sent, the range of C(smb_min_protocol) and C(smb_max_protocol) too. The keys,
        their values and what they do for clients, as that description gives them, follow.
      - "C(enable_samba) (boolean): SMB file service. Lets Windows, macOS and Linux computers open the shared folders over SMB. Off stops the service for every client. (sent with its current value when not named.)"
      - "C(enable_adserver) (boolean, reported by smb_info, never set): Domain controller. The appliance is a domain controller."
      - "C(workgroup) (string, one line, at most 1023 bytes, not blank, no blank at either end): Workgroup. The Windows workgroup or domain the appliance appears in when clients browse the network."
      - "C(wins) (string, one line, at most 1023 bytes, no blank at either end): WINS server. Address of the WINS server that resolves computer names on older Windows networks. Leave empty for none."
      - "C(enable_local_master_browser) (boolean): Local master browser. Lets the appliance keep the list of computers that clients see when they browse the local network."
      - "C(smb_min_protocol) (C(0) or C(SMB1), C(1) or C(SMB2), C(2) or C(SMB2 & Large MTU), C(3) or C(SMB3)): Lowest SMB version. Clients that cannot speak at least this version cannot connect. Old devices may need SMB1. (sent along with C(smb_max_protocol); never above C(smb_max_protocol).)"
      - "C(smb_max_protocol) (C(0) or C(SMB1), C(1) or C(SMB2), C(2) or C(SMB2 & Large MTU), C(3) or C(SMB3)): Highest SMB version. The newest version offered to clients. SMB3 is the fastest and the only one that can encrypt."
      - "C(smb_encrypt_transport) (C(0) or C(Off), C(1) or C(On request of the client), C(2) or C(Required)): Transport encryption. Encrypts the data on the network. Required shuts out clients that cannot encrypt. (kept only while C(smb_max_protocol) is C(3), else C(1).)"
      - "C(enable_op_lock) (boolean): Opportunistic locking. Lets clients cache files they have open, which makes work faster. Turn off for databases that several computers share."
      - "C(enable_smb2_leases) (boolean, a number taken as a boolean): SMB2 leases. A newer form of client caching that lets clients keep cached data when they open the same file again."
      - "C(enable_durable_handles) (boolean, a number taken as a boolean): Durable handles. Clients keep their open files through a short network drop instead of losing unsaved work."
      - "C(enable_reset_on_zero_vc) (boolean): Reset on zero VC. When a client connects afresh after a crash, its earlier connections are closed so that its files are not left locked."
      - "C(offline_files_support) (boolean, reported by smb_info, never set): Offline files. Windows offline files (client-side caching of shares) are not offered by this appliance."
      - "C(enable_vetofile) (boolean): Hide and block files. Files and folders whose names match the patterns below can neither be seen nor opened by clients. (on needs a C(vetofile) given or kept.)"
      - "C(vetofile) (string, one line, no blank at either end, empty changes nothing): Patterns of blocked names. Names between slashes; * and ? are wildcards. Example: /*.tmp/Thumbs.db/. Saved only while Hide and block files is on. (kept only while C(enable_vetofile) is true.)"
      - "C(enable_symlink) (boolean): Follow symbolic links. Clients can open files and folders through symbolic links inside a share. (sent along with C(enable_widelink).)"
      - "C(enable_widelink) (boolean): Links that leave the share. Symbolic links may lead outside the shared folder. Only with Follow symbolic links on; a client may then reach other folders of the appliance. (sent along with C(enable_symlink).)"
      - "C(enable_msdfs) (boolean): DFS root. Shares can hold Microsoft DFS links that send clients on to folders of other servers."
      - "C(enable_dirsort) (boolean): Sorted folder listings. Clients receive folder contents in alphabetical order."
      - "C(enable_mask) (boolean): Fixed permissions for new items. New files get the permissions 0744 and new folders 0755, whatever the client asks for."
      - "C(disable_shadow_copy) (boolean): Hide previous versions. Clients no longer see snapshots of the shares as Previous Versions."
      - "C(disable_strict_allocate) (boolean): No space reserved in advance. The disk space of a file is not reserved when a client sets its size: writes are faster, but a full disk shows only when the data is written."
      - "C(enable_zevo_catia) (boolean, a number taken as a boolean): Translate characters in names. Characters that Windows does not allow in names (such as : * ?) are translated, so files created on macOS stay reachable from Windows."
      - "C(zevo_wildcard_search) (boolean, a number taken as a boolean): Fast wildcard search. The appliance answers name searches with wildcards itself, which speeds up searches in large folders."
      - "C(enable_enhance_log) (boolean): Detailed logging. The file service writes far more detail to its log, for finding a fault. It slows the service; turn it off again afterwards."
    type: dict
    required: true
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
notes:
  - A set the appliance refuses (code 2001) wrote nothing and reports C(changed=false); one it
    could not apply (code 2002) reports C(changed=true), since the steps before the failing one
    stay applied.
  - The patterns of blocked names (C(vetofile)) are kept only while C(enable_vetofile) is
    true, links that leave the share (C(enable_widelink)) only while C(enable_symlink) is
    true, and C(smb_encrypt_transport) above C(1) only while C(smb_max_protocol) is C(3). A task
    that changes one of them while the other is off (as stored, or as the task sets it) fails
    before anything is sent, naming the key it needs, instead of reporting a change on every run.
  - "The modules talk to the appliance's web administration server over HTTPS, so they run on
    the controller, C(delegate_to: localhost) (or C(connection: local)), as in the examples."
  - A key the appliance's Samba cannot do (its description says C(available=false), with the
    reason) fails the task that asks to turn it on, before anything is sent; asking for it off
    passes.
'''

EXAMPLES = r'''
- name: One workgroup and SMB2 or newer on every appliance, the login given once
  delegate_to: localhost
  module_defaults:
    group/zevo.appliance.zevo:
      url: "https://{{ inventory_hostname }}:8443"
      user: admin
      password: "{{ zevo_admin_password }}"
      ca_path: "certs/{{ inventory_hostname }}.pem"
  block:
    - zevo.appliance.smb_settings:
        settings:
          workgroup: OFFICE
          smb_min_protocol: SMB2
          smb_max_protocol: SMB3

- name: The same, each option in the task and SMB2 or newer on every appliance
  delegate_to: localhost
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
problems:
  description: Why the task failed before anything was sent, one text each - an unknown key,
    a value of the wrong type or outside its values, a range the appliance would refuse, or a
    key changed while the key it needs is off. The message joins them.
  returned: failed before sending
  type: list
  elements: str
  sample: ["vetofile is taken only while enable_vetofile is true (it is false): set
    enable_vetofile: true in the same task"]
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
    ApiError, apply_change, check_partners, check_ranges, check_settings,
    connection_argument_spec, disconnect_warning, named_values, plan_set, run_task, settings_diff)


def keep_settings(module):
    """The task's work: compare, then set (or preview in check mode) what differs."""

    def work(client, result):
        rules = client.describe()
        desired = named_values(module.params['settings'], rules.keys)
        problems = check_settings(desired, rules.keys)
        current = client.module_call('get') if not problems else {}
        request, changes = plan_set(current, desired, rules.together) if not problems else ({}, {})
        problems += check_ranges(current, request, rules.ranges, module.params['settings'])
        if not problems:
            problems += check_partners(current, desired, rules, module.params['settings'])
        if problems:
            result['problems'] = problems
            raise ApiError('settings refused before anything was sent: ' + '; '.join(problems))
        result['changes'] = dict((name, {'before': before, 'after': after})
                                 for name, (before, after) in changes.items())
        if not changes:
            return
        result['request'] = request
        if module._diff:
            result['diff'] = [settings_diff(changes)]
        apply_change(client, module, result, 'set', request, disconnect_warning)

    return work


def main():
    argument_spec = connection_argument_spec()
    argument_spec.update(settings=dict(type='dict', required=True))
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    run_task(module, keep_settings(module), changed=False, changes={})


if __name__ == '__main__':
    main()
