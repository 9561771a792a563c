// Why a call did not do what was asked, from the system-log lines it wrote:
// in plain words first ("The workgroup was not saved; writing the workgroup
// failed. The system could not write /etc/samba/smb.conf: No space left on
// device."), then the lines as the appliance logged them, folded.

import { element } from './dom.js';
import { timeElement } from './dates.js';

// What the server says a line means ({line, meaning}): the module's words
// and what failed, or the system's own reason. The page never reads the
// lines' text for it.
function meaningOf(entry) {
  return (entry && entry.meaning) || {};
}

// The module's own reasons among `lines`, without the request lines: for a
// refused value, the text to show at its field.
export function reasonsOf(lines) {
  return (lines || []).map(meaningOf)
    .filter((meaning) => typeof meaning.text === 'string' && !meaning.request)
    .map((meaning) => meaning.text);
}

// What failed, in plain words, by the lines' meanings, once each.
function failuresOf(lines) {
  const failures = (lines || []).map((entry) => meaningOf(entry).failure).filter(Boolean);
  return [...new Set(failures)];
}

// The keys a line says cannot change now (the workgroup of a domain member).
export function lockedKeysOf(lines) {
  return (lines || []).map((entry) => meaningOf(entry).locks).filter(Boolean);
}

// "The system could not write /etc/samba/smb.conf: No space left on device."
// for each system library line among `lines`, once each.
function systemSentences(lines) {
  const sentences = (lines || []).map((entry) => meaningOf(entry).system).filter(Boolean)
    .map(({ action, path, reason }) => `The system could not ${action} ${path}: ${reason}.`);
  return [...new Set(sentences)];
}

function joined(words) {
  if (words.length <= 1) return words.join('');
  return `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`;
}

// What of `changedLabels` was saved (`savedLabels`) and what failed, from
// the lines: the module's messages, then the system's reasons. A failure
// the lines do not explain is said as such, never guessed.
export function plainWords(lines, changedLabels, savedLabels) {
  const failures = failuresOf(lines);
  const system = systemSentences(lines);
  const parts = [];
  if (savedLabels.length > 0) {
    parts.push(`${joined(savedLabels)} ${savedLabels.length === 1 ? 'was' : 'were'} saved`);
  }
  const unsaved = changedLabels.filter((label) => !savedLabels.includes(label));
  if (unsaved.length > 0 && savedLabels.length > 0) {
    parts.push(`${joined(unsaved)} ${unsaved.length === 1 ? 'was' : 'were'} not`);
  } else if (unsaved.length > 0) {
    parts.push('nothing was saved');
  }
  if (failures.length > 0) parts.push(failures.join('; '));
  else if (system.length === 0) parts.push('the lines the appliance logged say what went wrong');
  const sentence = parts.join('; ');
  const first = sentence ? `${sentence.charAt(0).toUpperCase()}${sentence.slice(1)}.` : '';
  return [first, ...system].filter(Boolean).join(' ');
}

// The lines as the appliance logged them, folded below the plain words.
function rawLines(lines) {
  if (!lines || lines.length === 0) {
    return element('p', { className: 'raw-lines' }, 'The appliance logged no line for this call.');
  }
  const raw = lines.map((entry) => element('span', { className: 'log-line' },
    timeElement(entry.time),
    ' ', entry.line));
  return element('details', { className: 'raw-details' },
    element('summary', {}, `The lines the appliance logged (${lines.length})`),
    element('pre', { className: 'raw-lines', tabindex: '0', 'aria-label': 'The lines the appliance logged' }, ...raw));
}

// The report: the plain words, then every line the call logged.
export function reportContent(words, lines) {
  return [element('p', { className: 'plain-words' }, words), rawLines(lines)];
}
