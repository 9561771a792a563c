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
    type: str
    required: true
  user:
    description:
      - An administrator of the appliance (a member of its group C(administrators)).
    type: str
    required: true
  password:
    description:
      - The administrator's password. Never logged nor returned.
    type: str
    required: true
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
