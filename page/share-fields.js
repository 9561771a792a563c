// The fields of a shared folder as the Shares view shows and sends them,
// and what the view works out from a share of the list: who may write,
// who is connected, whether it was written outside the page, and what a
// save sends. No DOM here: the rules the appliance enforces stay its own
// (the page shows its refusals at their fields).

import { describeSession } from './clients-text.js';

// key: the API's member; kind: 'text', 'switch' or 'names' (users and
// @groups); label and help: the page's words.
export const kShareFields = [
  { key: 'name', kind: 'text', label: 'Name',
    help: 'The name clients see, as in \\\\appliance\\name. It cannot change once the share exists.' },
  { key: 'path', kind: 'text', label: 'Folder',
    help: 'The folder on the appliance that the share offers, an absolute path such as /srv/projects.' },
  { key: 'comment', kind: 'text', label: 'Comment',
    help: 'A line clients show beside the name.' },
  { key: 'read_only', kind: 'switch', label: 'Read only',
    help: 'Nobody writes, but the users of "May write anyway".' },
  { key: 'guest_ok', kind: 'switch', label: 'Guests may connect',
    help: 'Clients without an account connect as the guest account.' },
  { key: 'browseable', kind: 'switch', label: 'Listed',
    help: 'Clients that browse the appliance see the share; off, they must know its name.' },
  { key: 'valid_users', kind: 'names', label: 'Only these users',
    help: 'User names and @groups, separated by commas or blanks; empty: every account.' },
  { key: 'write_list', kind: 'names', label: 'May write anyway',
    help: 'Users and @groups that may write even when the share is read only.' },
  { key: 'recycle_bin', kind: 'switch', label: 'Recycle bin',
    help: 'Deleted files are kept in the share\'s .recycle folder.' },
  { key: 'audit', kind: 'switch', label: 'Log file changes',
    help: 'Every file created, renamed, deleted or written is logged to the system log.' },
];

const kFieldsByKey = new Map(kShareFields.map((field) => [field.key, field]));

export function shareField(key) {
  return kFieldsByKey.get(key);
}

// What a new share starts with on the page (Samba's own defaults).
export const kNewShare = {
  name: '', path: '', comment: '', read_only: false, guest_ok: false, browseable: true,
  valid_users: [], write_list: [], recycle_bin: false, audit: false,
};

// "alice, @staff bob" → ['alice', '@staff', 'bob'].
export function namesOf(text) {
  return String(text).split(/[\s,]+/).filter((name) => name !== '');
}

export function namesText(names) {
  return (names || []).join(', ');
}

// Names compare without case, as Samba's share names do.
export function sameShareName(a, b) {
  return String(a).toLowerCase() === String(b).toLowerCase();
}

function joined(words) {
  if (words.length <= 1) return words.join('');
  return `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`;
}

// Who may write into the share, in words: a read-only share lets only its
// write list write; a writable one its valid users (everyone when none are
// named, guests too when they may connect).
export function whoMayWrite(share) {
  if (share.read_only) {
    return share.write_list.length > 0 ? joined(share.write_list) : 'Nobody (read only)';
  }
  if (share.valid_users.length > 0) return joined(share.valid_users);
  return share.guest_ok ? 'Everyone, guests too' : 'Every account';
}

// A share that holds parameters the page does not model was written by
// hand (or by another tool): they stay as they are on every save.
export function otherParameters(share) {
  return Object.entries(share.other || {});
}

export function writtenOutside(share) {
  return otherParameters(share).length > 0;
}

// The sessions of `clients` (the status's) that use the share now; null
// when who is connected is unknown.
export function sessionsOn(clients, name) {
  if (!clients || !clients.known) return null;
  return clients.sessions.filter((session) => (session.shares || [])
    .some((share) => sameShareName(share, name)));
}

// What removing the share does to the sessions on it: {text, someone}
// (someone: a session may lose its connection, also when that is unknown).
export function removalImpact(clients, name) {
  const sessions = sessionsOn(clients, name);
  if (sessions === null) {
    const why = (clients && clients.reason) || 'the appliance did not say';
    return { someone: true,
      text: `Whoever is connected to ${name} is disconnected from it. Who is connected now is unknown (${why}).` };
  }
  if (sessions.length === 0) {
    return { someone: false, text: `Nobody is connected to ${name} now, so nobody is disconnected.` };
  }
  const count = `${sessions.length} client${sessions.length === 1 ? '' : 's'}`;
  return { someone: true,
    text: `${count} connected to ${name} now will be disconnected from it: ${sessions.map(describeSession).join(', ')}. `
      + 'Open files on it may lose unsaved work.' };
}

function sameValue(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

// The set's parameters for the values on the page. An existing share
// (`before`, the list's): its name and the fields that differ. A new one:
// what the form shows, every switch included (Samba's own default would
// otherwise decide one left as the form starts, read only among them),
// texts and lists when not empty, and its folder always, which the
// appliance requires.
export function shareRequest(before, values) {
  const params = { name: before ? before.name : values.name };
  for (const { key, kind } of kShareFields) {
    if (key === 'name' || !(key in values)) continue;
    const value = values[key];
    const sent = before ? !sameValue(before[key], value)
      : kind === 'switch' || key === 'path' || value.length > 0;
    if (sent) params[key] = value;
  }
  return params;
}

// The fields a set changes, for the confirmation: [{key, before, after}].
export function requestChanges(before, params) {
  return Object.entries(params).filter(([key]) => key !== 'name' || !before)
    .map(([key, after]) => ({ key, before: before ? before[key] : undefined, after }));
}

// The refusals among a call's lines ([{line, meaning}]), from what the
// server says each line means: the module's own words (meaning.text), but
// for its request line and for failures of the system (which the plain
// words of call-reasons.js tell). The module names the refused field
// first, "FIELD: REASON". [{key, reason, text}]: key null when the text
// names no field of a share (the parameters as a whole).
const kRefusal = /^([^:\s]+): (.*)$/;

export function refusals(lines) {
  return (lines || []).map((entry) => entry && entry.meaning)
    .filter((meaning) => meaning && typeof meaning.text === 'string' && !meaning.request && !meaning.failure)
    .map(({ text }) => {
      const match = kRefusal.exec(text);
      const key = match && shareField(match[1]) ? match[1] : null;
      return { key, reason: key ? match[2] : text, text };
    });
}
