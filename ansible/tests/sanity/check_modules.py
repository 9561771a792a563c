#!/usr/bin/env python
"""The checks of `ansible-test sanity` that run without a container.

For every module of the collection: it compiles, `ansible-doc` renders its
documentation, its EXAMPLES and RETURN are YAML, its examples run the
modules on the controller (delegate_to: localhost), and the options its
DOCUMENTATION lists (with the shared fragment) are exactly the options of
its argument spec, with the same types, defaults, required flags and no_log
on the password. Every module_utils file compiles too.

Usage: check_modules.py COLLECTIONS_ROOT (the folder holding ansible_collections/).
"""

import ast
import glob
import os
import py_compile
import subprocess
import sys

import yaml

COLLECTION = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(COLLECTION, 'plugins', 'doc_fragments'))
import connection  # noqa: E402

FRAGMENT_OPTIONS = yaml.safe_load(connection.ModuleDocFragment.DOCUMENTATION)['options']


def literal(tree, name):
    for node in tree.body:
        if isinstance(node, ast.Assign) and getattr(node.targets[0], 'id', None) == name:
            return node.value.value
    raise AssertionError(f'no {name}')


def argument_spec(module_name):
    """The argument spec the module hands AnsibleModule, without running the module."""
    from ansible.module_utils import basic
    captured = {}

    class Captured(Exception):
        pass

    def capture(self, argument_spec, **unused):
        captured.update(argument_spec)
        raise Captured()

    original = basic.AnsibleModule.__init__
    basic.AnsibleModule.__init__ = capture
    try:
        module = __import__(f'ansible_collections.zevo.appliance.plugins.modules.{module_name}',
                            fromlist=['main'])
        try:
            module.main()
        except Captured:
            pass
    finally:
        basic.AnsibleModule.__init__ = original
    return captured


def on_controller(task):
    return task.get('delegate_to') in ('localhost', '127.0.0.1') or task.get('connection') == 'local'


def remote_examples(tasks, inherited=False):
    """The names of the example tasks that would run a zevo module on the appliance itself.

    The modules speak HTTPS to the appliance's server: they must run on the
    controller, the task or its block delegated to localhost (or local).
    """
    found = []
    for task in tasks or []:
        here = inherited or on_controller(task)
        if 'block' in task:
            found += remote_examples(task['block'], here)
        elif any(key.startswith('zevo.appliance.') for key in task) and not here:
            found.append(task.get('name', '(unnamed)'))
    return found


def check(path, root):
    problems = []
    name = os.path.splitext(os.path.basename(path))[0]
    py_compile.compile(path, doraise=True)
    tree = ast.parse(open(path).read())
    documentation = yaml.safe_load(literal(tree, 'DOCUMENTATION'))
    for task in remote_examples(yaml.safe_load(literal(tree, 'EXAMPLES'))):
        problems.append(f'{name}: the example "{task}" does not run on the controller '
                        '(delegate_to: localhost or connection: local)')
    yaml.safe_load(literal(tree, 'RETURN'))
    options = dict(documentation.get('options') or {})
    if 'zevo.appliance.connection' in documentation.get('extends_documentation_fragment', []):
        options.update(FRAGMENT_OPTIONS)
    spec = argument_spec(name)
    if sorted(options) != sorted(spec):
        problems.append(f'{name}: documented {sorted(options)} but takes {sorted(spec)}')
    for option, rule in spec.items():
        documented = options.get(option, {})
        for field, default in (('type', 'str'), ('required', False), ('default', None)):
            if rule.get(field, default) != documented.get(field, default):
                problems.append(f'{name}: {option}.{field} is {rule.get(field, default)!r} '
                                f'but documented as {documented.get(field, default)!r}')
        if 'password' in option and not rule.get('no_log'):
            problems.append(f'{name}: {option} is not no_log')
    run = subprocess.run(['ansible-doc', '-t', 'module', f'zevo.appliance.{name}'],
                         env=dict(os.environ, ANSIBLE_COLLECTIONS_PATH=root),
                         capture_output=True, text=True)
    if run.returncode != 0 or 'ERROR' in run.stderr:
        problems.append(f'{name}: ansible-doc failed: {run.stderr.strip()}')
    return problems


def main():
    root = sys.argv[1]
    sys.path.insert(0, root)
    problems = []
    for path in glob.glob(os.path.join(COLLECTION, 'plugins', 'module_utils', '*.py')):
        py_compile.compile(path, doraise=True)
    modules = sorted(glob.glob(os.path.join(COLLECTION, 'plugins', 'modules', '*.py')))
    for path in modules:
        problems += check(path, root)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f'{len(modules)} modules checked, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
