# -*- coding: utf-8 -*-
"""The options every module of the collection takes to reach an appliance."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  url:
    description:
      - The address of the appliance's web administration server, for example
        C(https://nas1.example.net:8443).
      - If not set, the environment variable C(ZEVO_URL) is used.
    type: str
    required: true
  token:
    description:
      - A token for automation, made on the appliance with C(zevo-api token create USER NAME);
        the tasks act as that administrator without logging in. Never logged nor returned.
      - If not set, the environment variable C(ZEVO_TOKEN) is used.
      - Takes the place of C(user) and C(password). Wrong tokens are throttled by address,
        apart from the logins, so they never lock the administrator's password login.
    type: str
  user:
    description:
      - An administrator of the appliance (a member of its group C(administrators)).
      - If not set, the environment variable C(ZEVO_USER) is used.
      - Needed, with C(password), when no C(token) is given.
    type: str
  password:
    description:
      - The administrator's password. Never logged nor returned.
      - If not set, the environment variable C(ZEVO_PASSWORD) is used.
      - After 5 wrong passwords for one user from the control machine within 5 minutes the
        server refuses that user's logins from it, the right password too, for 60 seconds.
      - A login whose appliance asks a one-time code as well cannot be made here; use C(token).
    type: str
  validate_certs:
    description:
      - Whether the server's TLS certificate must be valid for C(url).
      - Turn off only for a test machine; use C(ca_path) for a self-signed certificate instead.
    type: bool
    default: true
  ca_path:
    description:
      - A PEM file of certificates that the server's certificate is checked against,
        for example the appliance's own self-signed certificate.
    type: path
'''
