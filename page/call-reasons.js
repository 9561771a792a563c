// Why a call did not do what was asked, from the system-log lines it wrote:
// in plain words first ("The workgroup was not saved; writing the workgroup
// failed. The system could not write /etc/samba/smb.conf: No space left on
// device."), then the lines as the appliance logged them, folded.

import { element } from './dom.js';
import { timeElement } from './dates.js';
import { kLine } from './log-lines.js';

const kModuleLine = /^ZEVO\.Core\.FileServ\.SMB:(\d+) (.*)$/;
// The system library's own line when a call of it fails:
// "syslib: cannot ACTION PATH: REASON", the reason as the system gives it.
const kSystemLine = /^syslib: cannot (\S+) (.+): ([^:]+)$/;

// What failed, by the module's message.
const kFailures = {
  [kLine.kTakeSetLock]: 'another change was being saved at the same time',
  [kLine.kLockSettingsForSet]: 'another change was being saved at the same time',
  [kLine.kCallGetData]: 'reading the current settings failed',
  [kLine.kServiceCannotAct]: 'a Samba service it would restart cannot be acted on now '
    + '(its systemd unit is masked, or there is no room to record the action)',
  [kLine.kJoinedDomain]: 'the workgroup cannot change while the appliance is joined to a domain',
  [kLine.kSetWorkgroup]: 'writing the workgroup failed',
  [kLine.kSetWins]: 'writing the WINS server failed',
  [kLine.kSetMaxProtocolV1]: 'writing the SMB versions failed',
  [kLine.kSetMaxProtocolV2]: 'writing the SMB versions failed',
  [kLine.kSetMaxProtocolV3]: 'writing the highest SMB version failed',
  [kLine.kSetMinProtocolV3]: 'writing the lowest SMB version failed',
  [kLine.kSetOplock]: 'writing the opportunistic locking setting failed',
  [kLine.kSetLocalMaster]: 'writing the local master browser setting failed',
  [kLine.kEnableGuest]: 'preparing the guest account failed',
  [kLine.kSetAdvanced]: 'writing the advanced options failed',
  [kLine.kStartService]: 'starting the file service (smbd) failed',
  [kLine.kStopService]: 'stopping the file service (smbd) failed',
  [kLine.kRestartNmbd]: 'restarting the name service (nmbd) failed',
  [kLine.kRestartWinbindd]: 'restarting the account service (winbindd) failed',
  [kLine.kRestartSamba]: 'restarting the file service (smbd) failed',
  [kLine.kReloadSamba]: 'reloading the file service (smbd) failed',
  [kLine.kReloadWinbindd]: 'reloading the account service (winbindd) failed',
  [kLine.kSaveAdvanced]: 'saving the advanced options file failed',
  [kLine.kPauseService]: 'pausing a Samba service failed',
  [kLine.kCacheTargetNotFile]: 'the winbindd cache is not a plain file and was left alone',
  [kLine.kResumeService]: 'resuming a Samba service failed',
};

const kRequestLines = new Set([kLine.kGetRequest, kLine.kSetRequest]);

// {number, text} of a module line, or null for the other lines.
function moduleMessage(line) {
  const match = kModuleLine.exec(line);
  return match ? { number: Number(match[1]), text: match[2] } : null;
}

// {action, path, reason} of a system library's line, or null.
export function systemReason(line) {
  const match = kSystemLine.exec(line);
  return match ? { action: match[1], path: match[2], reason: match[3].trim() } : null;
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

// "The system could not write /etc/samba/smb.conf: No space left on device."
// for each system library line among `lines`, once each.
function systemSentences(lines) {
  const sentences = (lines || []).map((entry) => systemReason(entry.line)).filter(Boolean)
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
  const failures = [...new Set(numbersOf(lines).map((n) => kFailures[n]).filter(Boolean))];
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
