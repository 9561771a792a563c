// The panel at the top of the settings: whether each Samba daemon runs and
// since when, how many clients are connected with how many files open, and
// a warning when Samba does not read a file the settings are written to or
// when a later version wrote the history.
// Refreshed every 10 s while the page is visible (never faster), and at
// once after a save. It says when the settings were changed outside the
// server since the last save, with a link to that entry of the History.

import * as api from './api.js';
import { element } from './dom.js';
import { kServiceNames } from './messages.js';
import { clientsSummary } from './clients-text.js';
import { timeElement, timeOfDay } from './dates.js';

const kEveryMs = 10000;

function serviceItem(service) {
  const name = kServiceNames[service.name] || service.name;
  const state = service.state || (service.running ? 'running' : 'stopped');
  const since = service.running && service.since ? [' since ', timeElement(service.since)] : [];
  let detail = '';
  if (!service.running && service.enabled) detail = ' (switched on, but not running)';
  // systemd starts, stops and restarts nothing of a masked unit: a set that
  // needs it is refused until it is unmasked.
  if (service.masked) detail += ' (masked: systemd will not start, stop or restart it)';
  if (service.error) detail += ` (${service.error})`;
  return element('li', { className: `service service-${state}`, 'data-service': service.name,
    'data-running': String(service.running) },
  element('span', { className: 'service-state' }, state === 'running' ? '●' : '○'), ' ',
  element('strong', {}, name), `: ${state}`, ...since, detail || null);
}

// Said only when testparm found that Samba skips a file or ignores a
// parameter it does not know; nothing when all is read or it could not tell.
export function sambaReadsText(reads) {
  if (!reads) return '';
  const said = [];
  if (reads.all_files === false && reads.not_read && reads.not_read.length > 0) {
    const files = reads.not_read.join(', ');
    said.push(`Samba does not read ${files}: the advanced options saved there have no effect until `
      + `smb.conf includes it (include = ${reads.not_read[0]} in [global]).`);
  }
  const unknown = reads.unknown_parameters || [];
  if (unknown.length > 0) {
    const where = unknown.map((each) => `"${each.parameter}" (${each.file}, line ${each.line})`);
    said.push(`Samba ignores parameters it does not know, so they have no effect: ${where.join(', ')}.`);
  }
  return said.join(' ');
}

// "Changed outside the server since the last save (change #N)", N a link.
function outsideContent(change, onShowEntry) {
  const link = element('a', { href: `#history-entry-${change.entry}`, className: 'outside-entry' },
    `change #${change.entry}`);
  link.addEventListener('click', (event) => {
    event.preventDefault();
    onShowEntry(change.entry);
  });
  return ['Changed outside the server since the last save, at ', timeElement(change.time),
    ' (History, ', link, ').'];
}

export class StatusPanel {
  // `onShowEntry(id)` shows entry `id` of the History.
  constructor(root, { onShowClients, onShowEntry }) {
    this.root = root;
    this.list = root.querySelector('.services-list');
    this.clients = root.querySelector('.clients-summary');
    this.sambaReads = root.querySelector('.samba-reads');
    this.historyProblem = root.querySelector('.history-problem');
    this.outside = root.querySelector('.outside-change');
    this.onShowEntry = onShowEntry;
    this.updated = root.querySelector('.status-updated');
    this.active = false;
    this.timer = null;
    this.inFlight = false;
    this.lastRefresh = 0;
    this.latest = null;
    root.querySelector('.show-clients').addEventListener('click', onShowClients);
    document.addEventListener('visibilitychange', () => this.schedule(this.wait()));
  }

  // While the settings show: refreshes on its own.
  start() {
    this.active = true;
    this.schedule(this.wait());
  }

  stop() {
    this.active = false;
    clearTimeout(this.timer);
  }

  // After a save: the daemons may have restarted.
  refreshNow() {
    this.schedule(0);
  }

  wait() {
    return Math.max(0, this.lastRefresh + kEveryMs - Date.now());
  }

  schedule(delay) {
    clearTimeout(this.timer);
    this.timer = null;
    if (!this.active || document.visibilityState !== 'visible') return;
    this.timer = setTimeout(() => this.refresh(), delay);
  }

  async refresh() {
    if (this.inFlight) return;
    this.inFlight = true;
    try {
      this.render(await api.status());
    } catch (error) {
      if (error instanceof api.SessionExpired) {
        this.stop();
        return;
      }
      this.clients.textContent = `The status could not be read (${error.reason || error.message}).`;
    } finally {
      this.inFlight = false;
      this.lastRefresh = Date.now();
      this.schedule(kEveryMs);
    }
  }

  // The change made outside since the last save, asked now (null: none).
  async outsideChange() {
    try {
      this.render(await api.status());
    } catch (error) {
      if (error instanceof api.SessionExpired) throw error;
    }
    return (this.latest && this.latest.outside_change) || null;
  }

  render(status) {
    this.latest = status;
    this.list.replaceChildren(...status.services.map(serviceItem));
    this.clients.textContent = clientsSummary(status.clients);
    this.sambaReads.textContent = sambaReadsText(status.samba_reads);
    this.sambaReads.hidden = this.sambaReads.textContent === '';
    this.historyProblem.textContent = status.history_problem
      ? `The history of changes cannot be used: ${status.history_problem}. `
        + 'Changes to the settings still work.'
      : '';
    this.historyProblem.hidden = !status.history_problem;
    const change = status.outside_change || null;
    this.outside.replaceChildren(...(change ? outsideContent(change, this.onShowEntry) : []));
    this.outside.hidden = change === null;
    this.updated.textContent = `Updated ${timeOfDay(new Date())}.`;
  }
}
