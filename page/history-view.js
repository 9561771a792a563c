// The History view: the changes the appliance's settings went through,
// newest first, each with a Restore button that brings back the settings
// from before it (history-restore.js).

import * as api from './api.js';
import { element, say, show } from './dom.js';
import { changeItems, isShareEntry, outcome, shareChangeItems, what } from './history-format.js';
import { timeElement } from './dates.js';
import * as messages from './messages.js';
import { plainWords, reasonsOf, reportContent } from './call-reasons.js';
import { fileDetails } from './preview-view.js';

const kPageSize = 20;

export class HistoryView {
  // `restore(entry)` runs the restore of one entry; `status` tells the
  // administrator what happened.
  constructor({ list, more, message, restore }) {
    this.list = list;
    this.more = more;
    this.message = message;
    this.restore = restore;
    this.nextBefore = null;
    this.busy = false;
    this.more.addEventListener('click', () => this.load(true));
  }

  setBusy(value) {
    this.busy = value;
    for (const button of this.list.querySelectorAll('button')) button.disabled = value;
    this.more.disabled = value;
  }

  // The newest entries, or with `older` the page after those shown.
  async load(older = false) {
    if (!older) {
      this.nextBefore = null;
      this.list.replaceChildren();
    }
    say(this.message, 'Reading the history…', 'progress');
    let page;
    try {
      page = await api.history(kPageSize, older ? this.nextBefore : null);
    } catch (error) {
      if (error instanceof api.SessionExpired) return;
      show(this.more, false);
      say(this.message, error.status === 503
        ? `The history is unavailable: ${error.reason}. Changes to the settings still work; they are not recorded until this is fixed.`
        : messages.hostRefusal(error), 'error');
      return;
    }
    for (const entry of page.entries) this.list.append(this.entryItem(entry));
    this.nextBefore = page.next_before;
    show(this.more, page.next_before !== null);
    say(this.message, this.list.children.length === 0
      ? 'No change has been recorded yet.' : '', '');
  }

  // Shows, below the entry, why its call failed: the lines it logged.
  whyButton(entry) {
    const button = element('button', { type: 'button', className: 'secondary why',
      'aria-label': `Why change #${entry.id} failed` }, 'Why it failed');
    button.addEventListener('click', async () => {
      button.disabled = true;
      let whole;
      try {
        whole = await api.historyEntry(entry.id);
      } catch (error) {
        if (error instanceof api.SessionExpired) return;
        button.disabled = false;
        say(this.message, messages.hostRefusal(error), 'error');
        return;
      }
      const lines = whole.log || [];
      const reasons = reasonsOf(lines);
      const refused = entry.reply && entry.reply.error && entry.reply.error.code === messages.kCodeInvalid;
      const words = refused && reasons.length > 0 ? `Refused: ${reasons.join(' ')}`
        : plainWords(lines, [], []);
      const report = element('div', { className: 'history-why' }, ...reportContent(words, lines));
      button.replaceWith(report);
    });
    return button;
  }

  entryItem(entry) {
    const result = outcome(entry.reply);
    const heading = element('p', { className: 'history-heading' },
      timeElement(entry.time), ' · ',
      element('span', { className: 'history-user' }, entry.user || 'not through this server'),
      ...(entry.client ? [' via ', element('span', { className: 'history-client' }, entry.client)] : []),
      ' · ',
      element('strong', {}, what(entry)), ' · ',
      element('span', { className: `history-outcome tone-${result.tone}` }, result.text));
    const item = element('li', { className: 'history-entry', id: `history-entry-${entry.id}`,
      'data-id': entry.id }, element('span', { className: 'history-id' }, `#${entry.id}`), heading);
    if (result.tone === 'error') item.append(this.whyButton(entry));
    const share = isShareEntry(entry);
    const changes = share ? shareChangeItems : changeItems;
    if (entry.method === 'outside_change') {
      item.append(changes(entry.changes), fileDetails(entry.files || []));
    }
    // A share's entry that names no change says nothing more than its heading.
    const changing = entry.method === 'set' || (share && entry.method === 'remove');
    if (changing && !(share && entry.changes.length === 0)) {
      item.append(changes(entry.changes));
    }
    if (changing && entry.changes.length > 0) {
      const words = share ? 'Restore the share as it was before this change…'
        : 'Restore the settings from before this change…';
      const button = element('button', { type: 'button', className: 'secondary restore',
        // The name begins with the visible words, as speech input needs.
        'aria-label': `${words} (change #${entry.id})` }, words);
      button.disabled = this.busy;
      button.addEventListener('click', () => this.restore(entry));
      item.append(button);
    }
    return item;
  }
}
