// The Clients view: every session connected to the file service now, who,
// from where, with which protocol and protection, using which shares and
// holding how many files open. A table on wide screens, one card a client
// on narrow ones (live.css shows one of the two), so that no column is cut
// off.

import * as api from './api.js';
import { element, say } from './dom.js';
import * as messages from './messages.js';
import { DayPictures } from './day-pictures.js';

const kColumns = ['User', 'From', 'Protocol', 'Encryption', 'Signing', 'Shares', 'Open files'];

// The session's values in the order of kColumns.
function sessionCells(session) {
  const from = session.machine && session.machine !== session.address
    ? `${session.address} (${session.machine})` : session.address;
  return [session.user, from, session.protocol, session.encryption, session.signing,
    session.shares.join(', ') || '–', String(session.open_files)];
}

function sessionRow(session) {
  return element('tr', { 'data-session': session.id },
    ...sessionCells(session).map((text) => element('td', {}, text)));
}

function sessionCard(session) {
  const pairs = sessionCells(session).flatMap((text, i) => [
    element('dt', {}, kColumns[i]), element('dd', {}, text)]);
  return element('li', { className: 'client-card', 'data-session': session.id },
    element('dl', {}, ...pairs));
}

export class ClientsView {
  // `week`: the figure of the last 7 days.
  constructor({ table, cards, message, week }) {
    this.week = new DayPictures(week, { hours: 168, caption: 'Clients over the last 7 days, day by day' });
    this.table = table;
    this.cards = cards;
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
    await this.week.load(true);
  }

  show(clients) {
    const body = this.table.querySelector('tbody');
    body.replaceChildren();
    this.cards.replaceChildren();
    this.table.hidden = true;
    this.cards.hidden = true;
    if (!clients.known) {
      say(this.message, `Who is connected is unknown: ${clients.reason}.`, 'info');
      return;
    }
    if (clients.session_count === 0) {
      say(this.message, 'Nobody is connected to the file service now.', '');
      return;
    }
    body.append(...clients.sessions.map(sessionRow));
    this.cards.append(...clients.sessions.map(sessionCard));
    this.table.hidden = false;
    this.cards.hidden = false;
    say(this.message, `${clients.session_count} connected, ${clients.open_file_count} file${clients.open_file_count === 1 ? '' : 's'} open.`, '');
  }
}

export function clientsTable() {
  return element('table', { id: 'clients-table', className: 'clients-table', hidden: true },
    element('caption', {}, 'Connected now'),
    element('thead', {}, element('tr', {}, ...kColumns.map((name) => element('th', { scope: 'col' }, name)))),
    element('tbody'));
}

export function clientsCards() {
  return element('ul', { id: 'clients-cards', className: 'client-cards', 'aria-label': 'Connected now', hidden: true });
}
