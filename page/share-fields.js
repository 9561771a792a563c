// The fields of a shared folder as the Shares view shows and sends them
// (from the server's description of the API), and what the view works out
// from a share of the list: who may write, who is connected, whether it
// was written outside the page, and what a save sends. No DOM here: the
// rules the appliance enforces stay its own (the page shows its refusals
// at their fields).

import { describeSession } from './clients-text.js';

// The fields a set takes, from the description of the shares API's keys
// (GET /api/describe/...): [{key, kind, label, help, group, described}],
// kind 'text', 'switch' or 'names' (users and @groups). Read-only keys
// (the other parameters) are no field.
const kKinds = { string: 'text', boolean: 'switch', array: 'names' };

export function fieldsOf(description) {
  return description.keys.filter((key) => !key.read_only && kKinds[key.type])
    .map((key) => ({ key: key.name, kind: kKinds[key.type], label: key.label, help: key.help,
      group: key.group || '', described: key }));
}

export function fieldOf(fields, key) {
  return fields.find((field) => field.key === key);
}

// What a new share starts with on the page: a folder every account may
// read and write, listed; a field not named here starts empty or off.
const kNewShare = { browseable: true };

export function newShare(fields) {
  const share = {};
  for (const { key, kind } of fields) {
    share[key] = key in kNewShare ? kNewShare[key] : { text: '', switch: false, names: [] }[kind];
  }
  return share;
}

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
export function shareRequest(fields, before, values) {
  const params = { name: before ? before.name : values.name };
  for (const { key, kind } of fields) {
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

// The refusals among the lines of a refused call ([{line, meaning}]), from
// what the server says each line means: the module's own words
// (meaning.text), but for its request line. The module names the refused
// field first, "FIELD: REASON". [{key, reason, text}]: key null when the
// text names no field of a share (the parameters as a whole).
const kRefusal = /^([^:\s]+): (.*)$/;

export function refusals(fields, lines) {
  return (lines || []).map((entry) => entry && entry.meaning)
    .filter((meaning) => meaning && typeof meaning.text === 'string' && !meaning.request)
    .map(({ text }) => {
      const match = kRefusal.exec(text);
      const key = match && fieldOf(fields, match[1]) ? match[1] : null;
      return { key, reason: key ? match[2] : text, text };
    });
}
