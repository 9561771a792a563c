// How an entry of the history reads: when, who, what, and each changed
// setting from what to what, named as the settings form names it.

import { element } from './dom.js';
import { describedKey } from './description.js';
import { shownValue } from './preview-view.js';

// The shared folders' calls name their share.
const kSharesApi = 'ZEVO.Core.FileServ.SMBShare';
const kShareCalls = { set: 'Saved the share', remove: 'Removed the share' };

function shareCall(entry) {
  if (entry.method === 'outside_change') return 'Shares changed outside the server';
  if (entry.restore_of !== null) return `Restored the share${shareName(entry)} from before change #${entry.restore_of}`;
  const name = shareName(entry);
  return kShareCalls[entry.method] ? `${kShareCalls[entry.method]}${name}` : `Called ${entry.method} of the shares`;
}

function shareName(entry) {
  return entry.request && typeof entry.request.name === 'string' ? ` ${entry.request.name}` : '';
}

export function isShareEntry(entry) {
  return entry.api === kSharesApi;
}

export function what(entry) {
  if (isShareEntry(entry)) return shareCall(entry);
  if (entry.restore_of !== null) return `Restored the settings from before change #${entry.restore_of}`;
  if (entry.method === 'clean_cache') return 'Cleaned the cache';
  if (entry.method === 'outside_change') return 'Changed outside the server';
  if (entry.method === 'set') return entry.changes.length === 0 ? 'No change' : 'Changed the settings';
  return `Called ${entry.method}`;
}

export function outcome(reply) {
  if (reply && reply.success === true) return { text: 'applied', tone: 'success' };
  // The call's process ended before it answered (killed or stopped).
  if (reply && reply.error && reply.error.reason === 'not answered') {
    return { text: 'not answered: the call ended before its reply', tone: 'error' };
  }
  const code = reply && reply.error && reply.error.code;
  if (code === 2001) return { text: 'refused: a value was invalid', tone: 'error' };
  if (code) return { text: `failed (error ${code})`, tone: 'error' };
  return { text: 'failed on the server', tone: 'error' };
}

function valueText(key, value) {
  if (value === null || value === undefined) return '(none)';
  const described = describedKey(key);
  if (described) return shownValue(described, value);
  return typeof value === 'string' ? `"${value}"` : JSON.stringify(value);
}

export function labelOf(key) {
  return describedKey(key)?.label ?? key;
}

// A share from what to what: added, removed, or each field that differs.
function shareChangeText(before, after) {
  if (!before) return `added (folder "${after.path}")`;
  if (!after) return `removed (folder "${before.path}")`;
  const fields = Object.keys({ ...before, ...after }).filter((field) => field !== 'name'
    && JSON.stringify(before[field]) !== JSON.stringify(after[field]));
  if (fields.length === 0) return 'unchanged';
  return fields.map((field) => `${field.replace(/_/g, ' ')} ${JSON.stringify(before[field] ?? null)} → ${JSON.stringify(after[field] ?? null)}`).join('; ');
}

// A shares entry's changes, one per share, keyed by its name.
export function shareChangeItems(changes) {
  if (changes.length === 0) return element('p', { className: 'help' }, 'No share changed.');
  return element('ul', { className: 'change-list' }, ...changes.map((change) => element('li',
    { 'data-share': change.key }, element('strong', {}, `Share ${change.key}`), ': ',
    shareChangeText(change.before, change.after))));
}

// [{key, before, after}] as a list: "Workgroup: "A" → "B"".
export function changeItems(changes) {
  if (changes.length === 0) return element('p', { className: 'help' }, 'No setting changed.');
  return element('ul', { className: 'change-list' }, ...changes.map((change) => element('li',
    { 'data-key': change.key }, element('strong', {}, labelOf(change.key)), ': ',
    valueText(change.key, change.before), ' → ', valueText(change.key, change.after))));
}
