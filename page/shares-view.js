// The Shares view: every shared folder of the appliance in the order of
// its configuration (those written by hand too, with a note), who may
// write into it and who is connected now, and the ways to add, edit and
// remove one. A table on wide screens, one card a share on narrow ones
// (shares.css shows one of the two).

import * as api from './api.js';
import { byId, element, say } from './dom.js';
import * as messages from './messages.js';
import { clientsOrUnknown } from './clients-now.js';
import { ShareEditor } from './share-editor.js';
import { ShareFlow } from './share-flow.js';
import { fieldsOf, otherParameters, sessionsOn, whoMayWrite, writtenOutside } from './share-fields.js';
import { returnFocus } from './focus-return.js';

// The first three as the form's labels name them (the server's description).
const kColumns = ['Name', 'Folder', 'Description', 'Who may write', 'Connected now'];

function connectedText(clients, name) {
  const sessions = sessionsOn(clients, name);
  if (sessions === null) return 'unknown';
  if (sessions.length === 0) return 'nobody';
  const users = [...new Set(sessions.map((session) => session.user || 'unknown user'))];
  return `${sessions.length} (${users.join(', ')})`;
}

function outsideNote(share) {
  const names = otherParameters(share).map(([name]) => name);
  return element('p', { className: 'outside-note' },
    `Written outside this page: its ${names.length === 1 ? 'parameter' : 'parameters'} ${names.join(', ')} `
    + `${names.length === 1 ? 'stays' : 'stay'} as written.`);
}

// A folder that breaks, where it must, after a slash rather than inside a name.
function breakableFolder(path) {
  const parts = path.split('/');
  return element('span', {}, ...parts.flatMap((part, i) => (i === parts.length - 1 ? [part]
    : [part, '/', element('wbr')])));
}

// What each column shows of the share, in the order of kColumns.
function cells(share, clients) {
  return [share.name, breakableFolder(share.path), share.comment || '–', whoMayWrite(share),
    connectedText(clients, share.name)];
}

export class SharesView {
  constructor({ dialog }) {
    this.dialog = dialog;
    this.table = byId('shares-table');
    this.cards = byId('shares-cards');
    this.message = byId('shares-status');
    this.addButton = byId('shares-add');
    this.refreshButton = byId('shares-refresh');
    this.shares = [];
    this.editor = new ShareEditor();
    this.flow = new ShareFlow({
      editor: this.editor,
      dialog,
      status: (text, tone) => say(this.message, text, tone),
      report: (content) => this.report(content),
      reload: () => this.load(),
      setBusy: (busy) => this.setBusy(busy),
      listed: () => this.shares,
    });
    this.addButton.addEventListener('click', () => this.edit(null, this.addButton));
    this.refreshButton.addEventListener('click', () => this.load());
    byId('share-form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.saveEditor();
    });
    byId('share-cancel').addEventListener('click', () => this.closeEditor());
    this.opener = null;
  }

  // The fields are described once; the list is read at every visit.
  async load() {
    let reply;
    try {
      if (!this.editor.built) {
        this.editor.build(fieldsOf(await api.describeShares()));
        this.addButton.disabled = false;
      }
      reply = await api.shareCall('list', {});
    } catch (error) {
      if (!(error instanceof api.SessionExpired)) say(this.message, messages.hostRefusal(error), 'error');
      return;
    }
    if (!reply.success) {
      say(this.message, `The shares could not be read (error ${reply.error.code}). ${messages.kSeeLog}`, 'error');
      return;
    }
    this.shares = reply.data.shares;
    this.draw(await clientsOrUnknown());
  }

  draw(clients) {
    const body = this.table.querySelector('tbody');
    body.replaceChildren(...this.shares.map((share) => this.row(share, clients)));
    this.cards.replaceChildren(...this.shares.map((share) => this.card(share, clients)));
    const none = this.shares.length === 0;
    this.table.hidden = none;
    this.cards.hidden = none;
    say(this.message, none ? 'The appliance shares no folder yet. Add a share to offer one.' : '', 'info');
  }

  actions(share) {
    const edit = element('button', { type: 'button', className: 'secondary edit',
      'aria-label': `Edit the share ${share.name}` }, 'Edit…');
    const remove = element('button', { type: 'button', className: 'secondary remove',
      'aria-label': `Remove the share ${share.name}` }, 'Remove…');
    edit.addEventListener('click', () => this.edit(share, edit));
    remove.addEventListener('click', async () => {
      await this.flow.remove(share);
      returnFocus(remove, this.addButton);
    });
    return element('span', { className: 'share-actions' }, edit, ' ', remove);
  }

  row(share, clients) {
    const texts = cells(share, clients);
    return element('tr', { 'data-share': share.name },
      element('th', { scope: 'row' }, texts[0], writtenOutside(share) ? outsideNote(share) : null),
      ...texts.slice(1).map((text) => element('td', {}, text)),
      element('td', {}, this.actions(share)));
  }

  card(share, clients) {
    const pairs = cells(share, clients).flatMap((text, i) => [element('dt', {}, kColumns[i]), element('dd', {}, text)]);
    return element('li', { className: 'share-card', 'data-share': share.name },
      element('dl', {}, ...pairs), writtenOutside(share) ? outsideNote(share) : null, this.actions(share));
  }

  edit(share, opener) {
    this.opener = opener;
    this.report(null);
    this.editor.show(share);
  }

  closeEditor() {
    this.editor.close();
    const name = this.opener && this.opener.closest('[data-share]')?.dataset.share;
    returnFocus(this.visibleButton(name, 'edit'), this.addButton);
  }

  // After a save, the focus goes to the saved share's Edit button (the
  // list is drawn anew), or stays on the refused field.
  async saveEditor() {
    const before = this.editor.share;
    const name = before ? before.name : this.editor.values().name;
    await this.flow.save(before);
    if (this.editor.open) {
      if (!this.editor.revealFirstError()) returnFocus(byId('share-save'));
      return;
    }
    returnFocus(this.visibleButton(name, 'edit'), this.message);
  }

  // The button of that share that shows at this width (table or card).
  visibleButton(name, kind) {
    if (!name) return null;
    const all = document.querySelectorAll(`#shares-view [data-share] button.${kind}`);
    return [...all].find((button) => button.closest('[data-share]').dataset.share === name
      && button.getClientRects().length > 0) || null;
  }

  report(content) {
    const place = byId('shares-report');
    place.hidden = content === null;
    byId('shares-report-body').replaceChildren(...(content || []));
  }

  setBusy(busy) {
    this.editor.setBusy(busy);
    this.addButton.disabled = busy || !this.editor.built;
    this.refreshButton.disabled = busy;
    for (const button of document.querySelectorAll('#shares-view .share-actions button')) button.disabled = busy;
  }
}

export function sharesTable() {
  return element('table', { id: 'shares-table', className: 'shares-table', hidden: true },
    element('caption', {}, 'Shared folders'),
    element('thead', {}, element('tr', {}, ...kColumns.map((name) => element('th', { scope: 'col' }, name)),
      element('th', { scope: 'col' }, element('span', { className: 'visually-hidden' }, 'Actions')))),
    element('tbody'));
}

export function sharesCards() {
  return element('ul', { id: 'shares-cards', className: 'share-cards', 'aria-label': 'Shared folders', hidden: true });
}
