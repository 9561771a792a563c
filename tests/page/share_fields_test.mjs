// The Shares view's reasoning on the list's shares, in Node without a
// browser: who may write, who a removal disconnects, the hand-written
// note, what a save sends and which field a refusal names.
//
//   node --test tests/page/share_fields_test.mjs
//
// The page's modules are plain ES modules without a package.json of their
// own; they are loaded from a copy in a folder that declares them so.

import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const pageDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'page');
const copy = mkdtempSync(join(tmpdir(), 'zevo-page-modules.'));
for (const file of ['share-fields.js', 'clients-text.js']) cpSync(join(pageDir, file), join(copy, file));
writeFileSync(join(copy, 'package.json'), '{"type":"module"}\n');
after(() => rmSync(copy, { recursive: true, force: true }));

const shares = await import(pathToFileURL(join(copy, 'share-fields.js')));

// The fields as the server describes them (the kinds the page knows, in a
// group order of its own, and a read-only key that is no field).
const key = (name, type, group) => ({ name, type, group, label: name, help: '', refused_with: 2001 });
const fields = shares.fieldsOf({ keys: [
  key('name', 'string', 'Shared folder'), key('path', 'string', 'Shared folder'),
  key('comment', 'string', 'Shared folder'), key('browseable', 'boolean', 'Shared folder'),
  key('read_only', 'boolean', 'Access'), key('guest_ok', 'boolean', 'Access'),
  key('valid_users', 'array', 'Access'), key('write_list', 'array', 'Access'),
  key('recycle_bin', 'boolean', 'Keeping'), key('audit', 'boolean', 'Keeping'),
  { name: 'other', type: 'object', read_only: true, label: 'Other parameters' },
] });
const fresh = shares.newShare(fields);

function share(values) {
  return { ...fresh, name: 'projects', path: '/srv/projects', other: {}, ...values };
}

test('the form\'s fields are the described keys a set takes', () => {
  assert.deepEqual(fields.map(({ key, kind, group }) => [key, kind, group]), [
    ['name', 'text', 'Shared folder'], ['path', 'text', 'Shared folder'], ['comment', 'text', 'Shared folder'],
    ['browseable', 'switch', 'Shared folder'], ['read_only', 'switch', 'Access'], ['guest_ok', 'switch', 'Access'],
    ['valid_users', 'names', 'Access'], ['write_list', 'names', 'Access'],
    ['recycle_bin', 'switch', 'Keeping'], ['audit', 'switch', 'Keeping'],
  ]);
  // A new share: listed, writable, for every account.
  assert.deepEqual(fresh, { name: '', path: '', comment: '', browseable: true, read_only: false, guest_ok: false,
    valid_users: [], write_list: [], recycle_bin: false, audit: false });
});

test('who may write follows read only, the write list, the valid users and guests', () => {
  const cases = [
    [{}, 'Every account'],
    [{ guest_ok: true }, 'Everyone, guests too'],
    [{ valid_users: ['alice', '@staff'] }, 'alice and @staff'],
    // Guests may connect, but only the listed users do.
    [{ valid_users: ['alice'], guest_ok: true }, 'alice'],
    [{ read_only: true }, 'Nobody (read only)'],
    [{ read_only: true, guest_ok: true, valid_users: ['alice'] }, 'Nobody (read only)'],
    [{ read_only: true, write_list: ['bob', 'carol', '@admins'] }, 'bob, carol and @admins'],
    // A writable share: the write list adds nobody.
    [{ write_list: ['bob'] }, 'Every account'],
  ];
  for (const [fields, expected] of cases) {
    assert.equal(shares.whoMayWrite(share(fields)), expected, JSON.stringify(fields));
  }
});

test('a share with parameters the page does not model was written outside', () => {
  assert.equal(shares.writtenOutside(share({})), false);
  assert.equal(shares.writtenOutside(share({ other: undefined })), false);
  const byHand = share({ other: { 'create mask': '0770', 'veto files': '/*.tmp/' } });
  assert.equal(shares.writtenOutside(byHand), true);
  assert.deepEqual(shares.otherParameters(byHand), [['create mask', '0770'], ['veto files', '/*.tmp/']]);
});

const alice = { user: 'alice', address: '192.0.2.10', machine: '192.0.2.10', open_files: 2, shares: ['Projects'] };
const bob = { user: 'bob', address: '192.0.2.11', machine: 'laptop', open_files: 0, shares: ['public', 'projects'] };
const carol = { user: 'carol', address: '192.0.2.12', machine: '192.0.2.12', open_files: 1, shares: ['public'] };
const clients = { known: true, session_count: 3, open_file_count: 3, sessions: [alice, bob, carol] };

test('the sessions on a share are found without case, as Samba names shares', () => {
  assert.deepEqual(shares.sessionsOn(clients, 'PROJECTS'), [alice, bob]);
  assert.deepEqual(shares.sessionsOn(clients, 'archive'), []);
  assert.equal(shares.sessionsOn({ known: false, reason: 'smbstatus failed' }, 'projects'), null);
  assert.equal(shares.sessionsOn(null, 'projects'), null);
});

test('a removal names who it disconnects, and says so when that is unknown', () => {
  const named = shares.removalImpact(clients, 'projects');
  assert.equal(named.someone, true);
  assert.match(named.text, /^2 clients connected to projects now will be disconnected from it: /);
  assert.match(named.text, /alice on 192\.0\.2\.10 with 2 open files, bob on 192\.0\.2\.11 \(laptop\) with no open file/);
  assert.doesNotMatch(named.text, /carol/);

  const nobody = shares.removalImpact(clients, 'archive');
  assert.deepEqual(nobody, { someone: false, text: 'Nobody is connected to archive now, so nobody is disconnected.' });

  const unknown = shares.removalImpact({ known: false, reason: 'smbstatus failed' }, 'projects');
  assert.equal(unknown.someone, true);
  assert.match(unknown.text, /unknown \(smbstatus failed\)/);
});

test('names typed in a field become the list the API takes', () => {
  const cases = [
    ['alice, @staff  bob', ['alice', '@staff', 'bob']],
    ['alice,,bob\t', ['alice', 'bob']],
    ['', []],
    ['   ', []],
  ];
  for (const [text, names] of cases) assert.deepEqual(shares.namesOf(text), names, JSON.stringify(text));
  assert.equal(shares.namesText(['alice', '@staff']), 'alice, @staff');
});

test('a save sends the name and only what differs; a new share always its folder', () => {
  const before = share({ comment: 'Team', valid_users: ['alice'], other: { 'create mask': '0770' } });
  const switches = { read_only: false, guest_ok: false, browseable: true, recycle_bin: false, audit: false };
  const cases = [
    ['nothing changed', before, { ...before }, { name: 'projects' }],
    ['a comment', before, { ...before, comment: 'Team files' }, { name: 'projects', comment: 'Team files' }],
    ['the same users typed again', before, { ...before, valid_users: ['alice'] }, { name: 'projects' }],
    ['users emptied', before, { ...before, valid_users: [] }, { name: 'projects', valid_users: [] }],
    // The name field of an existing share is read only; the list's name is sent.
    ['the name', before, { ...before, name: 'other' }, { name: 'projects' }],
    // Every switch as the form shows it: Samba's default for a share that
    // says nothing of "read only" is yes.
    ['a new share', null, { ...fresh, name: 'media', path: '/srv/media', recycle_bin: true },
      { name: 'media', path: '/srv/media', ...switches, recycle_bin: true }],
    ['a new share with users', null,
      { ...fresh, name: 'media', path: '/srv/media', comment: 'Films', valid_users: ['alice'] },
      { name: 'media', path: '/srv/media', comment: 'Films', ...switches, valid_users: ['alice'] }],
    // Left empty, the folder goes to the appliance, which refuses it at its field.
    ['a new share without folder', null, { ...fresh, name: 'media' },
      { name: 'media', path: '', ...switches }],
  ];
  for (const [what, was, values, params] of cases) {
    assert.deepEqual(shares.shareRequest(fields, was, values), params, what);
  }
  assert.deepEqual(shares.requestChanges(before, { name: 'projects', comment: 'Team files' }),
    [{ key: 'comment', before: 'Team', after: 'Team files' }]);
  assert.deepEqual(shares.requestChanges(null, { name: 'media', path: '/srv/media' }),
    [{ key: 'name', before: undefined, after: 'media' }, { key: 'path', before: undefined, after: '/srv/media' }]);
});

test('a refusal shows at the field its line names', () => {
  // A line as the server gives it, with what it means.
  const line = (text, more = {}) => ({ time: '2027-01-04T23:00:00Z', line: `ZEVO.Core.FileServ.SMBShare:101 ${text}`,
    meaning: { api: 'ZEVO.Core.FileServ.SMBShare', number: 101, text, failure: 'a field of the share was refused',
      ...more } });
  const cases = [
    ['path: not an existing folder', 'path', 'not an existing folder'],
    ['name: holds "/" (none of [ ] \\ / : ; | = , + * ? < > " may be used)', 'name',
      'holds "/" (none of [ ] \\ / : ; | = , + * ? < > " may be used)'],
    ['valid_users: no user "bob"', 'valid_users', 'no user "bob"'],
    ['write_list: must be an array of user and @group names', 'write_list',
      'must be an array of user and @group names'],
    // The parameters as a whole, or a member that is no field: no field to show it at.
    ['(parameters): must be an object with a name', null, '(parameters): must be an object with a name'],
    ['other: read-only: the parameters the API does not model are kept as written', null,
      'other: read-only: the parameters the API does not model are kept as written'],
  ];
  for (const [text, key, reason] of cases) {
    assert.deepEqual(shares.refusals(fields, [line(text)]), [{ key, reason, text }], text);
  }
  // The request line, a line the server gives no meaning and the system's
  // own line are no refusals.
  assert.deepEqual(shares.refusals(fields, [
    line('Request: {"name":"a/b"}', { request: true }),
    { time: '2027-01-04T23:00:00Z', line: 'path: not an existing folder' },
    { time: '2027-01-04T23:00:00Z', line: 'syslib: cannot write /etc/samba/smb.conf: No space left on device',
      meaning: { system: { action: 'write', path: '/etc/samba/smb.conf', reason: 'No space left on device' } } },
  ]), []);
});
