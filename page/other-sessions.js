// Settings saved by someone else while this page was open (another tab, the
// command line, a restore, an edit of the files): learned from the status
// poll's newest change, or asked of the appliance just before a save. Each
// affected field says so, and every "before" of the next confirmation is
// what the appliance has now. What was typed here is kept.

import * as api from './api.js';
import { describedKey } from './description.js';
import { element } from './dom.js';
import { shownValue } from './preview-view.js';
import { timeElement } from './dates.js';

function who(change) {
  if (!change) return 'elsewhere';
  if (change.method === 'outside_change') return 'outside the server';
  return change.user ? `by ${change.user} in another session` : 'in another session';
}

function noteOf(control) {
  let note = control.row.querySelector('.elsewhere-note');
  if (!note) {
    note = element('p', { className: 'elsewhere-note', id: `${control.input.id}-elsewhere` });
    control.row.append(note);
    const described = control.input.getAttribute('aria-describedby') || '';
    control.input.setAttribute('aria-describedby', `${described} ${note.id}`.trim());
  }
  return note;
}

export class OtherSessions {
  // `say(text)` tells it in the save bar; `busy()` is true while a save or
  // restore of this page runs, whose own change the poll must not take for
  // another's (the page reads the settings again after it anyway).
  constructor({ form, say, busy }) {
    this.form = form;
    this.say = say;
    this.busy = busy;
    this.known = undefined;  // the newest change's entry when the page loaded
  }

  // The page shows what the appliance has now (a load, a save of its own).
  loaded() {
    this.known = undefined;
    for (const note of document.querySelectorAll('.elsewhere-note')) note.remove();
  }

  // From each status poll: the newest change of the settings (null: none).
  async seen(change) {
    if (this.busy()) return;
    const entry = change ? change.entry : 0;
    if (this.known === undefined) {
      this.known = entry;
      return;
    }
    if (entry === this.known) return;
    this.known = entry;
    await this.compare(change);
  }

  // Asks the appliance now; the fields that changed, [] when none.
  async compare(change = null) {
    let reply;
    try {
      reply = await api.call('get', {});
    } catch (error) {
      if (error instanceof api.SessionExpired) throw error;
      return [];
    }
    if (!reply.success || !this.form.baseline) return [];
    const changed = this.form.takeNewer(reply.data);
    if (changed.length > 0 && change === null) change = await this.newestChange();
    for (const item of changed) this.mark(item, change);
    if (changed.length > 0) {
      this.say(`The settings were saved ${who(change)} since this page showed them: `
        + 'the marked fields show what the appliance has now. What you typed here is kept.');
    }
    return changed;
  }

  // Who saved, when asked at a save rather than told by the poll.
  async newestChange() {
    try {
      return (await api.status()).settings_change || null;
    } catch (error) {
      if (error instanceof api.SessionExpired) throw error;
      return null;
    }
  }

  mark({ key, was, now, edited, control }, change) {
    const described = describedKey(key);
    const note = noteOf(control);
    note.replaceChildren(`Saved ${who(change)}`, ...(change && change.time ? [' at ', timeElement(change.time)] : []),
      `: now ${shownValue(described, now)} (was ${shownValue(described, was)}).`,
      edited ? ' Your edit here is kept.' : '');
  }
}
