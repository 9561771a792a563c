// The Clients view: every session connected to the file service now, who,
// from where, with which protocol and protection, using which shares and
// holding how many files open.

import * as api from './api.js';
import { element, say } from './dom.js';
import * as messages from './messages.js';

const kColumns = ['User', 'From', 'Protocol', 'Encryption', 'Signing', 'Shares', 'Open files'];

function sessionRow(session) {
  const from = session.machine && session.machine !== session.address
    ? `${session.address} (${session.machine})` : session.address;
  const cells = [session.user, from, session.protocol, session.encryption, session.signing,
    session.shares.join(', ') || '–', String(session.open_files)];
  return element('tr', { 'data-session': session.id }, ...cells.map((text) => element('td', {}, text)));
}

export class ClientsView {
  constructor({ table, message }) {
    this.table = table;
    this.message = message;
  }

  async load() {
    say(this.message, 'Asking the file service who is connected…', 'progress');
    let status;
    try {
      status = await api.status();
    } catch (error) {
      if (error instanceof api.SessionExpired) return;
      say(this.message, messages.hostRefusal(error), 'error');
      return;
    }
    this.show(status.clients);
  }

  show(clients) {
    const body = this.table.querySelector('tbody');
    body.replaceChildren();
    this.table.hidden = true;
    if (!clients.known) {
      say(this.message, `Who is connected is unknown: ${clients.reason}.`, 'info');
      return;
    }
    if (clients.session_count === 0) {
      say(this.message, 'Nobody is connected to the file service now.', '');
      return;
    }
    body.append(...clients.sessions.map(sessionRow));
    this.table.hidden = false;
    say(this.message, `${clients.session_count} connected, ${clients.open_file_count} file${clients.open_file_count === 1 ? '' : 's'} open.`, '');
  }
}

export function clientsTable() {
  return element('table', { id: 'clients-table', className: 'clients-table', hidden: true },
    element('caption', {}, 'Connected now'),
    element('thead', {}, element('tr', {}, ...kColumns.map((name) => element('th', { scope: 'col' }, name)))),
    element('tbody'));
}
