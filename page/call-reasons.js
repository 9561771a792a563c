// Why a call did not do what was asked, from the system-log lines it wrote:
// in plain words first ("The workgroup was saved; restarting the name
// service (nmbd) failed"), then the lines as the appliance logged them.

import { element } from './dom.js';

const kModuleLine = /^ZEVO\.Core\.FileServ\.SMB:(\d+) (.*)$/;

// The module's messages that say what failed, by their fixed numbers.
const kFailures = {
  456: 'another change was being saved at the same time',
  458: 'another change was being saved at the same time',
  462: 'reading the current settings failed',
  476: 'writing the workgroup failed',
  487: 'writing the WINS server failed',
  513: 'writing the SMB versions failed',
  554: 'writing the SMB versions failed',
  625: 'writing the highest SMB version failed',
  633: 'writing the lowest SMB version failed',
  650: 'writing the opportunistic locking setting failed',
  665: 'writing the local master browser setting failed',
  678: 'preparing the guest account failed',
  686: 'writing the advanced options failed',
  696: 'starting the file service (smbd) failed',
  702: 'stopping the file service (smbd) failed',
  711: 'restarting the name service (nmbd) failed',
  720: 'restarting the account service (winbindd) failed',
  729: 'restarting the file service (smbd) failed',
  736: 'reloading the file service (smbd) failed',
  742: 'reloading the account service (winbindd) failed',
  935: 'saving the advanced options file failed',
  1196: 'pausing a Samba service failed',
  1205: 'the winbindd cache is not a plain file and was left alone',
  1217: 'resuming a Samba service failed',
};

// The lines of the request itself, which say nothing of why.
const kRequestLines = new Set([1145, 1160]);

// {number, text} of a module line, or null for the host's own lines.
function moduleMessage(line) {
  const match = kModuleLine.exec(line);
  return match ? { number: Number(match[1]), text: match[2] } : null;
}

// The module's own reasons among `lines` ({line} objects), without the
// request lines: for a refused value, the text to show at its field.
export function reasonsOf(lines) {
  return (lines || []).map((entry) => moduleMessage(entry.line))
    .filter((message) => message && !kRequestLines.has(message.number))
    .map((message) => message.text);
}

// The message numbers among `lines`.
export function numbersOf(lines) {
  return (lines || []).map((entry) => moduleMessage(entry.line)).filter(Boolean)
    .map((message) => message.number);
}

function joined(words) {
  if (words.length <= 1) return words.join('');
  return `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`;
}

// One sentence: what of `changedLabels` was saved (`savedLabels`) and
// what failed, from the lines.
export function plainWords(lines, changedLabels, savedLabels) {
  const failures = [...new Set(numbersOf(lines).map((n) => kFailures[n]).filter(Boolean))];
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
  parts.push(failures.length > 0 ? failures.join('; ')
    : 'the lines below say what went wrong');
  const sentence = parts.join('; ');
  return `${sentence.charAt(0).toUpperCase()}${sentence.slice(1)}.`;
}

// The report: the plain words, then every line the call logged.
export function reportContent(words, lines) {
  const raw = (lines || []).map((entry) => element('span', { className: 'log-line' },
    element('time', { datetime: entry.time }, entry.time), ' ', entry.line));
  return [
    element('p', { className: 'plain-words' }, words),
    raw.length > 0
      ? element('pre', { className: 'raw-lines', tabindex: '0', 'aria-label': 'The lines the appliance logged' }, ...raw)
      : element('p', { className: 'raw-lines' }, 'The appliance logged no line for this call.'),
  ];
}
